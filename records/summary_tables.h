#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/summary.h"

namespace brenmoor::records {

// A table of the summary, built once from it as cells of text and written
// as the printed text, CSV and the page alike, so that they cannot differ.
struct SummaryTable {
  struct Column {
    std::string name;
    bool numeric = false;  // aligned right
  };
  std::string id;     // what the page names it by: "faults", "pins", "stations", "days"
  std::string title;  // "Pins marked, most often first"
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  // Said instead of the whole table when it has neither rows nor a note:
  // "No pin was marked."
  std::string none;
  // Said under the title instead of the rows when there are none but a note:
  // "No one fault was found."
  std::string noRows;
  std::string note;         // a line after the rows, or ""
  std::string noteId;       // what the page names the note by
  bool mapFollows = false;  // the page's map comes after it: where on the chip, after what was found
};

// The whole summary as its outputs show it: the totals' line, the tables in
// their order (none when there was no run), the line of the files skipped.
struct SummaryTables {
  std::string title;  // the page's: "Board test runs: 6 runs, yield 20.0%"
  std::string totals;
  std::vector<SummaryTable> tables;
  std::string skipped;  // "" when none was
};

// The summary's tables: the faults found, most often first (a pin's count
// alone misleads, a stuck line marking every pin of its pair), the pins, the
// stations, the days. `folders` as shown.
SummaryTables TablesOf(const Summary& summary, const std::vector<std::string>& folders);

// As the program prints them: each table's columns padded to their widest
// cell, numbers to the right, a blank line before each table.
std::string TablesText(const SummaryTables& tables);

// As CSV for a spreadsheet, one after the other as printed: each line of
// words a row of one cell, each table its title, its columns' names and its
// rows, an empty line before each. Quoted as RFC 4180 says, every cell made
// safe as CsvField makes it.
std::string TablesCsv(const SummaryTables& tables);

// As one page of HTML that fetches nothing, every text escaped: the totals,
// each table under its title with `svgMap` (an <svg> element) after the one
// it follows, or after the totals when no table is.
std::string TablesPage(const SummaryTables& tables, std::string_view svgMap);

// A cell of CSV: one a spreadsheet would take as a formula (=, +, -, @, a
// tab or a carriage return first) starts with an apostrophe, which it shows
// as nothing; one holding a comma, a quote or a line end is quoted.
std::string CsvField(std::string_view text);

// The most pins the tables name as marked with a pin: the rest are counted.
inline constexpr std::size_t kMostMarkedWith = 5;

// The pins marked with a pin, as the tables write them: "55 (2), 62 (2),
// 63 (2)", "-" for none, the first kMostMarkedWith and "and 11 more".
std::string MarkedWithText(const PinRank& rank);

// The one line that counts the files skipped, the damaged ones by what was
// wrong, and the folders not listed, or "" when none was.
std::string SkippedLine(const Summary& summary);

// The one line that counts the runs whose diagnosis named no one fault, or
// "" when there was none.
std::string NotOneFaultLine(const Summary& summary);

// A share of the runs, as the tables write it: "33.3%", "-" of none.
std::string ShareText(std::int64_t runs, std::int64_t of);

// A yield as the tables write it: "87.5%", "-" when no board was judged.
std::string YieldText(double yield);

// Items joined by `between`.
std::string Joined(const std::vector<std::string>& items, std::string_view between);

}  // namespace brenmoor::records
