/*
 * Turns a Summary into tables of finished text, and writes those tables as padded text or as CSV.
 * TablesOf runs first: it calls one builder for each table, and these format counts, shares and
 * yields into strings, so the writers only arrange cells and compute no figures. TablesText and
 * TablesCsv then walk the same SummaryTables in the same order. A table's rows and note decide its
 * form in both: the line of none alone, the title with the line of no rows, or the full table.
 */
#include "records/summary_tables.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "records/record.h"

namespace brenmoor::records {
namespace {

using boardtest::RunEnd;

// The order in which NotJudgedSaid lists the ends. An end missing here would still count in the
// total of runs not judged but not appear in the brackets.
constexpr std::array kEnds{RunEnd::Finished, RunEnd::Abandoned, RunEnd::ProgramEnded, RunEnd::PlatformFailure};

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when RunEnd grows. The return after it covers a value outside the enum.
std::string_view EndSaid(RunEnd end) {
  switch (end) {
    case RunEnd::Finished:
      return "finished";
    case RunEnd::Abandoned:
      return "abandoned";
    case RunEnd::ProgramEnded:
      return "program ended";
    case RunEnd::PlatformFailure:
      return "platform failure";
  }
  return "unknown";
}

std::string Count(std::int64_t n) { return std::to_string(n); }

std::string Runs(std::int64_t n) { return Count(n) + (n == 1 ? " run" : " runs"); }

// Ends with a count of zero are left out, and the brackets go too when no end has a count. With 3
// not judged, 2 of them abandoned and 1 a platform failure, it gives "3 not judged (2 abandoned, 1
// platform failure)". The enum's value is the index into notJudgedBy.
std::string NotJudgedSaid(const Tally& tally) {
  std::string said = Count(tally.notJudged) + " not judged";
  std::string by;
  for (const RunEnd end : kEnds) {
    const std::int64_t n = tally.notJudgedBy[static_cast<std::size_t>(end)];
    if (n > 0) by += (by.empty() ? "" : ", ") + Count(n) + " " + std::string(EndSaid(end));
  }
  return by.empty() ? said : said + " (" + by + ")";
}

// Runs not judged count among the runs but not among the boards judged: 1 passed, 4 failed and 1
// not judged start the line with "6 runs" and end it with "of the 5 boards judged".
std::string TotalsLine(const Summary& summary, const std::vector<std::string>& folders) {
  const Tally& all = summary.All();
  std::string line = Runs(all.runs) + " in " + Joined(folders, ", ");
  if (!summary.Since().empty()) line += " since " + summary.Since();
  return line + ": " + Count(all.passed) + " passed, " + Count(all.failed) + " failed, " + NotJudgedSaid(all) +
         "; yield " + YieldText(all.Yield()) + " of the " + Count(all.passed + all.failed) + " boards judged";
}

SummaryTable FaultsTable(const Summary& summary) {
  SummaryTable table;
  table.id = "faults";
  table.title = "Faults, most often first";
  table.columns = {{"runs", true}, {"of runs", true}, {"fault", false}};
  for (const FaultRank& rank : summary.Faults()) {
    // The share is of all runs, those not judged included, so it can be lower than a share of the
    // failed boards would be. Cells must stay in the order of the columns above.
    table.rows.push_back({Count(rank.runs), ShareText(rank.runs, summary.All().runs), rank.text});
  }
  table.none = "No fault was found.";
  table.noRows = "No one fault was found.";
  // This note keeps the table from shrinking to its line of none when runs failed without one
  // fault being named; noRows is then shown above it.
  table.note = NotOneFaultLine(summary);
  table.noteId = "not-one-fault";
  table.mapFollows = true;
  return table;
}

// One run can mark several pins, so the shares in this table may add up to more than 100%. It has
// no note, so without rows only the line of none is written.
SummaryTable PinsTable(const Summary& summary) {
  SummaryTable table;
  table.id = "pins";
  table.title = "Pins marked, most often first";
  table.columns = {{"pin", true}, {"runs", true}, {"of runs", true}, {"pair", false}, {"marked with", false}};
  for (const PinRank& rank : summary.Pareto()) {
    table.rows.push_back(
        {Count(rank.pin), Count(rank.runs), ShareText(rank.runs, summary.All().runs), rank.pair, MarkedWithText(rank)});
  }
  table.none = "No pin was marked.";
  return table;
}

// The map's order is the order of the rows, so they come sorted by name. No line of none is set
// here, so the tallies should not be empty; TablesOf calls this only when there was at least one
// run.
SummaryTable TallyTable(std::string id, std::string title, const std::string& what,
                        const std::map<std::string, Tally>& tallies) {
  SummaryTable table;
  table.id = std::move(id);
  table.title = std::move(title);
  table.columns = {{what, false},    {"runs", true},       {"passed", true},
                   {"failed", true}, {"not judged", true}, {"yield", true}};
  for (const auto& [name, tally] : tallies) {
    table.rows.push_back({name, Count(tally.runs), Count(tally.passed), Count(tally.failed), Count(tally.notJudged),
                          YieldText(tally.Yield())});
  }
  return table;
}

// Only where some record's download was read back: older records, and
// stations without the read-back, have nothing to say here.
std::optional<SummaryTable> ReadBackTable(const Summary& summary) {
  const ReadBacks& found = summary.ReadBack();
  if (found.verified + found.failed == 0) return std::nullopt;
  SummaryTable table;
  table.id = "readBack";
  table.title = "Downloads read back";
  table.columns = {{"read back", false}, {"runs", true}};
  // Both rows are written as soon as either count is above zero, so a 0 beside the other count is
  // shown and not left out.
  table.rows = {{"verified", Count(found.verified)}, {"not as the file", Count(found.failed)}};
  return table;
}

std::string VerdictWord(boardtest::Verdict verdict) {
  switch (verdict) {
    case boardtest::Verdict::BoardPassed:
      return "passed";
    case boardtest::Verdict::BoardFailed:
      return "failed";
    case boardtest::Verdict::None:
      return "not judged";
  }
  return "not judged";
}

// Only where some board was tested more than once: a board that failed, was
// repaired and passed.
std::optional<SummaryTable> BoardsAgainTable(const Summary& summary) {
  const std::vector<BoardRuns> boards = summary.BoardsTestedAgain();
  if (boards.empty()) return std::nullopt;
  SummaryTable table;
  table.id = "boardsAgain";
  table.title = "Boards tested more than once";
  table.columns = {{"board", false}, {"runs", true}, {"verdicts in order", false}};
  for (const BoardRuns& board : boards) {
    std::vector<std::string> words;
    for (const boardtest::Verdict verdict : board.verdicts) words.push_back(VerdictWord(verdict));
    // The number of runs is taken from the verdicts themselves, so it agrees with the length of
    // the list beside it.
    table.rows.push_back({board.board, Count(static_cast<std::int64_t>(board.verdicts.size())), Joined(words, ", ")});
  }
  return table;
}

// Whether the table is said in its one line of none.
bool SaidAsNone(const SummaryTable& table) { return table.rows.empty() && table.note.empty(); }

// The rows under the header, each column padded to its widest cell: numbers
// to the right, words to the left, the last word unpadded.
std::string PaddedText(const SummaryTable& table) {
  std::vector<std::size_t> widths(table.columns.size(), 0);
  for (std::size_t i = 0; i < table.columns.size(); ++i) widths[i] = table.columns[i].name.size();
  for (const auto& row : table.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The width is the largest size in the column, header included, so this unsigned subtraction
      // cannot go below zero. A cell measured nowhere above would make it wrap to a huge length.
      const std::string pad(widths[i] - cells[i].size(), ' ');
      if (i > 0) text += "  ";
      // Padding goes before a number and after a word: under the header "runs", the cell "12"
      // becomes "  12". Only a last column of words goes without, which avoids trailing spaces; a
      // last column of numbers still needs its padding to line up.
      text += table.columns[i].numeric ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : "");
    }
    return text + "\n";
  };
  std::vector<std::string> header;
  for (const SummaryTable::Column& column : table.columns) header.push_back(column.name);
  std::string text = line(header);
  for (const auto& row : table.rows) text += line(row);
  return text;
}

std::string TableText(const SummaryTable& table) {
  if (SaidAsNone(table)) return table.none + "\n";
  std::string text = table.title + "\n" + (table.rows.empty() ? table.noRows + "\n" : PaddedText(table));
  return table.note.empty() ? text : text + table.note + "\n";
}

std::string CsvRow(const std::vector<std::string>& cells) {
  std::string row;
  // Appended piece by piece here and below: a separator put before a
  // temporary string makes the Windows cross-compiler's -Wrestrict see an
  // overlap that is not.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += ',';
    row += CsvField(cells[i]);
  }
  return row + "\n";
}

// Follows the same choice of forms as TableText, and as TablePage for the HTML. A new form has to
// be added to all three, or the outputs will differ.
std::string TableCsv(const SummaryTable& table) {
  if (SaidAsNone(table)) return CsvRow({table.none});
  std::vector<std::string> header;
  for (const SummaryTable::Column& column : table.columns) header.push_back(column.name);
  std::string csv = CsvRow({table.title});
  if (table.rows.empty()) {
    csv += CsvRow({table.noRows});
  } else {
    csv += CsvRow(header);
    for (const auto& row : table.rows) csv += CsvRow(row);
  }
  return table.note.empty() ? csv : csv + CsvRow({table.note});
}

}  // namespace

SummaryTables TablesOf(const Summary& summary, const std::vector<std::string>& folders) {
  const Tally& all = summary.All();
  SummaryTables tables;
  tables.title = "Board test runs: " + Runs(all.runs) + ", yield " + YieldText(all.Yield());
  tables.totals = TotalsLine(summary, folders);
  tables.skipped = SkippedLine(summary);
  // Without runs the list stays empty, but the totals and the skipped line are still set, so a
  // folder holding only unreadable files is still reported.
  if (all.runs > 0) {
    tables.tables = {FaultsTable(summary), PinsTable(summary),
                     TallyTable("stations", "By station", "station", summary.ByStation()),
                     TallyTable("days", "By day (UTC)", "day", summary.ByDay())};
    // Elements of a braced list are const, so each optional is taken by value to give the move
    // something it may empty. A table that has nothing to say is left out altogether.
    for (auto table : {ReadBackTable(summary), BoardsAgainTable(summary)}) {
      if (table) tables.tables.push_back(std::move(*table));
    }
  }
  return tables;
}

std::string TablesText(const SummaryTables& tables) {
  std::string text = tables.totals + "\n";
  for (const SummaryTable& table : tables.tables) {
    text += '\n';
    text += TableText(table);
  }
  return tables.skipped.empty() ? text : text + "\n" + tables.skipped + "\n";
}

std::string TablesCsv(const SummaryTables& tables) {
  std::string csv = CsvRow({tables.totals});
  for (const SummaryTable& table : tables.tables) {
    csv += '\n';
    csv += TableCsv(table);
  }
  return tables.skipped.empty() ? csv : csv + "\n" + CsvRow({tables.skipped});
}

// The apostrophe is added before the test for quoting, so it ends up inside the quotes: =A1,B1
// becomes "'=A1,B1". The test looks only at the first character, so a negative number and the lone
// "-" that stands for no yield get the apostrophe as well.
std::string CsvField(std::string_view text) {
  static constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  std::string cell = !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos
                         ? "'" + std::string(text)
                         : std::string(text);
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  // A quote inside a quoted cell is written twice, which is how a CSV reader tells it from the
  // closing one.
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Takes the first entries in the order markedWith holds them and does not sort, so the most
// important must already be in front. Each is written as the pin, then its count in brackets. With
// 16 entries, 5 are written and 16 - 5 gives "and 11 more".
std::string MarkedWithText(const PinRank& rank) {
  if (rank.markedWith.empty()) return "-";
  std::vector<std::string> with;
  for (std::size_t i = 0; i < rank.markedWith.size() && i < kMostMarkedWith; ++i) {
    with.push_back(Count(rank.markedWith[i].first) + " (" + Count(rank.markedWith[i].second) + ")");
  }
  std::string text = Joined(with, ", ");
  if (rank.markedWith.size() > kMostMarkedWith) {
    text += " and " + Count(static_cast<std::int64_t>(rank.markedWith.size() - kMostMarkedWith)) + " more";
  }
  return text;
}

// Files and folders are counted apart, and either alone is enough for a line. The files are broken
// down by kind, each kind with its own count, and two kinds carry further detail in brackets.
std::string SkippedLine(const Summary& summary) {
  const std::int64_t count = summary.SkippedCount();
  std::vector<std::string> folders;
  for (const auto& [why, n] : summary.FoldersNotListed()) {
    folders.push_back(Count(n) + (n == 1 ? " folder " : " folders ") + why);
  }
  if (count == 0 && folders.empty()) return {};
  std::vector<std::string> kinds;
  // The loop number serves both as the enum's value and as the index into Skipped(), so the kinds
  // must be numbered from 0 without gaps and kNotARecordKinds must match their number.
  for (int k = 0; k < kNotARecordKinds; ++k) {
    const auto why = static_cast<NotARecord>(k);
    const std::int64_t n = summary.Skipped()[static_cast<std::size_t>(k)];
    if (n == 0) continue;
    std::string said = Count(n) + " " + std::string(Described(why));
    if (why == NotARecord::NewerVersion) {
      said += " (up to " + Count(summary.NewestVersionSeen()) + "; this program reads " +
              Count(kOldestSchemaVersionRead) + " to " + Count(kSchemaVersion) +
              ": a newer brenmoor-records reads them)";
    }
    if (why == NotARecord::Damaged) {
      std::vector<std::string> wrong;
      // Joined with semicolons, since the kinds around this bracket are separated by commas.
      for (const auto& [what, times] : summary.DamagedBy()) wrong.push_back(Count(times) + " " + what);
      said += " (" + Joined(wrong, "; ") + ")";
    }
    kinds.push_back(said);
  }
  std::string line = "skipped";
  if (count > 0) {
    line += " " + Count(count) + (count == 1 ? " file that is not a record: " : " files that are not records: ") +
            Joined(kinds, ", ");
  }
  // With folders alone the line reads "skipped 1 folder ..."; after files the folders follow ";
  // and ", so they are not taken for one more kind of file.
  if (!folders.empty()) line += (count > 0 ? "; and " : " ") + Joined(folders, ", ");
  return line;
}

// The empty result matters to FaultsTable: with no note and no rows, the table is reduced to its
// line of none. The reasons are joined with semicolons because one of them holds a comma itself.
std::string NotOneFaultLine(const Summary& summary) {
  const NotOneFault& notOne = summary.NotOne();
  if (notOne.Total() == 0) return {};
  std::vector<std::string> why;
  if (notOne.several > 0) {
    why.push_back(Runs(notOne.several) + " where several faults fit and the checks cannot tell them apart");
  }
  if (notOne.outside > 0) why.push_back(Runs(notOne.outside) + " with more than one fault, or one outside the model");
  if (notOne.unknown > 0) why.push_back(Runs(notOne.unknown) + " with checks not seen");
  if (notOne.undiagnosed > 0) {
    why.push_back(Runs(notOne.undiagnosed) + " failed in records without a diagnosis (schema version 1)");
  }
  return "Not named as one fault: " + Joined(why, "; ");
}

std::string ShareText(std::int64_t runs, std::int64_t of) {
  if (of <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(runs) / static_cast<double>(of));
  return text;
}

// The value is already a percentage, so unlike in ShareText nothing is multiplied by 100. A
// negative yield is the mark for no board judged, while 0 is a real yield and gives "0.0%".
std::string YieldText(double yield) {
  if (yield < 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", yield);
  return text;
}

// The separator is written only once the result holds some text, so empty items at the front leave
// no separator behind; an empty item later on still does.
std::string Joined(const std::vector<std::string>& items, std::string_view between) {
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : std::string(between)) + item;
  return joined;
}

}  // namespace brenmoor::records
