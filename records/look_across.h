#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <string>

#include "records/summary.h"

namespace brenmoor::records {

// What brenmoor-records is asked for: the folders to read, from which day,
// and the files to write besides the printed summary ("" for none).
struct LookRequest {
  QStringList folders;
  std::string since;  // a day, "2026-12-01", or "" for every run
  QString runsCsv;    // one line per run, for a spreadsheet
  QString tablesCsv;  // the summary's tables, for a spreadsheet
  QString page;       // the tables and the map as one page
  QString map;        // the map, .png or .svg
};

// How the map is drawn, given by the program: it needs Qt Gui, which this
// room does not link.
struct MapDrawing {
  // Draws the summary's map into the file `path`; false, with `why` said,
  // when it cannot be written.
  std::function<bool(const Summary&, const QString& path, QString& why)> write;
  // The summary's map as an <svg> element, for the page.
  std::function<std::string(const Summary&)> svg;
};

// brenmoor-records' whole look across runs: reads every record under the
// folders a file at a time, prints the summary on `out` and writes what
// `request` asks; says on `err` what could not be read or written. Its
// status: 0 when every folder was read and every file written, else 1.
int LookAcross(const LookRequest& request, const MapDrawing& map, std::FILE* out, std::FILE* err);

}  // namespace brenmoor::records
