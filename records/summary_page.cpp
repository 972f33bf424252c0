/*
 * Writes a SummaryTables as one HTML string, built by plain concatenation. TablesPage lays out the
 * head, the totals line, the tables and the skipped line; for each table TablePage chooses between
 * a single paragraph and a heading with rows, which Header and Body fill. The texts held in the
 * tables pass through Escaped as they are put in, while tag names, the style and the map go in as
 * they are, so those must already be valid markup.
 */
#include "records/summary_tables.h"

namespace brenmoor::records {
namespace {

// One pass over the input, so the ampersands it writes are not escaped a second time. A single
// quote passes unchanged: an attribute that holds escaped text must stand in double quotes, as the
// ids here do.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Cell(const std::string& tag, std::string_view text, bool numeric) {
  return "<" + tag + (numeric ? " class=\"n\">" : ">") + Escaped(text) + "</" + tag + ">";
}

std::string Header(const SummaryTable& table) {
  std::string row = "<tr>";
  for (const SummaryTable::Column& column : table.columns) row += Cell("th", column.name, column.numeric);
  return row + "</tr>\n";
}

std::string Body(const SummaryTable& table) {
  std::string body;
  for (const auto& cells : table.rows) {
    body += "<tr>";
    // The alignment comes from the column at the same index, unchecked, so a row must not have
    // more cells than the table has columns.
    for (std::size_t i = 0; i < cells.size(); ++i) body += Cell("td", cells[i], table.columns[i].numeric);
    body += "</tr>\n";
  }
  return body;
}

std::string TablePage(const SummaryTable& table) {
  // A table with a note but no rows still gets its heading, so that the note has something to
  // stand under.
  if (table.rows.empty() && table.note.empty()) return "<p>" + Escaped(table.none) + "</p>\n";
  std::string page = "<h2>" + Escaped(table.title) + "</h2>\n";
  if (table.rows.empty()) {
    page += "<p>" + Escaped(table.noRows) + "</p>\n";
  } else {
    page += "<table id=\"" + Escaped(table.id) + "\">\n<thead>" + Header(table) + "</thead>\n<tbody>\n" + Body(table) +
            "</tbody>\n</table>\n";
  }
  if (!table.note.empty()) page += "<p id=\"" + Escaped(table.noteId) + "\">" + Escaped(table.note) + "</p>\n";
  return page;
}

// Kept inline because the page's policy allows inline style and blocks a linked sheet or a web
// font.
constexpr std::string_view kStyle = R"(
body { margin: 0; font-family: "DejaVu Sans", Verdana, sans-serif; color: #111; background: #fff; }
svg { display: block; margin: 8px 0; }
main { padding: 0 24px 24px; }
table, p { max-width: 1100px; }
h1 { font-size: 20px; margin: 16px 0 8px; }
h2 { font-size: 16px; margin: 20px 0 6px; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 3px 10px; text-align: left; }
th { white-space: nowrap; }
th { background: #eee; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
p.skipped { color: #733; }
)";

}  // namespace

std::string TablesPage(const SummaryTables& tables, std::string_view svgMap) {
  const std::string map = std::string(svgMap) + "\n";
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Everything is in the page: nothing may be fetched, nothing run.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>" +
      Escaped(tables.title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  page += "<main>\n<h1>Board test runs</h1>\n<p id=\"totals\">" + Escaped(tables.totals) + "</p>\n";
  if (tables.tables.empty()) page += map;
  for (const SummaryTable& table : tables.tables) {
    page += TablePage(table);
    // Each table with the flag set puts in another copy of the map, so one table at most should
    // set it.
    if (table.mapFollows) page += map;
  }
  if (!tables.skipped.empty()) page += "<p class=\"skipped\" id=\"skipped\">" + Escaped(tables.skipped) + "</p>\n";
  return page + "</main>\n</body>\n</html>\n";
}

}  // namespace brenmoor::records
