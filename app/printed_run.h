#pragma once

#include <QCommandLineParser>
#include <string>

#include "records/run_recording.h"

namespace brenmoor::app {

// The run on a terminal with what it keeps: brenmoor-run's and
// brenmoor-console's main after their command line. Hands the spool over,
// runs the printed run on `device` (its EEPROM read back with `verify`, the interconnect step after the pairs with
// `interconnect`), prints the diagnosis of each pair that failed, keeps its record and writes its JUnit XML as the
// options ask, and returns the program's exit status: 0 for a board that passed, 1 otherwise (or when the JUnit file
// could not be written).
int PrintedRunRecorded(const std::string& device, const QCommandLineParser& parser,
                       const records::RecordOptions& options, const std::string& program, bool verify,
                       bool interconnect);

}  // namespace brenmoor::app
