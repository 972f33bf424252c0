#pragma once

#include <string>
#include <string_view>

#include "boardtest/run_state.h"

namespace brenmoor::boardtest {

// The S-record file of the demonstration program and its boot loader.
inline constexpr std::string_view kDemoFileName = "812demoBoot.S19";
// The download's share of the progress bar: one step per line of our file,
// counted in the committed file by the build (CMake's
// BRENMOOR_DEMO_FILE_RECORDS).
#ifndef BRENMOOR_DEMO_FILE_RECORDS
#error "BRENMOOR_DEMO_FILE_RECORDS is the count of records in our demo file"
#endif
inline constexpr int kDemoFileSteps = BRENMOOR_DEMO_FILE_RECORDS;
// The read-back's share of the bar: as much as the records'.
inline constexpr int kReadBackSteps = kDemoFileSteps;

// The demo file's path in `folder`, with one separator whether or not the
// folder ends in one, in the platform's form (backslashes on Windows).
std::string DemoFilePath(const std::string& folder);

// Erases the target's EEPROM and sends the demo file at 1200 baud, record
// after record with nothing between them, then puts the line back to 38400
// baud and tells the operator. The pod's answers are awaited but not judged.
// The file is read and sent line by line, so a file of any size costs no
// more memory than a piece of a line; one that is not a regular file, or
// cannot be opened or read, is the platform's error report. Each line is a
// step of the progress bar. With `verify`, the EEPROM is then read back and
// compared with what the file put there: the last box says whether it
// holds the file, and a board that does not has failed.
RunEnd DemoDownload(RunState& run, const std::string& programFolder, bool verify = false);

}  // namespace brenmoor::boardtest
