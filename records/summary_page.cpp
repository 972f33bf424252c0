#include "records/summary.h"

namespace brenmoor::records {
namespace {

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

std::string Row(const std::vector<std::string>& cells, const std::vector<bool>& numeric, const std::string& tag) {
  std::string row = "<tr>";
  for (std::size_t i = 0; i < cells.size(); ++i) row += Cell(tag, cells[i], numeric[i]);
  return row + "</tr>\n";
}

std::string TallyTable(const std::string& what, const std::string& id, const std::map<std::string, Tally>& tallies) {
  const std::vector<bool> numeric{false, true, true, true, true, true};
  std::string table = "<table id=\"" + id + "\">\n<thead>" +
                      Row({what, "runs", "passed", "failed", "not judged", "yield"}, numeric, "th") +
                      "</thead>\n<tbody>\n";
  for (const auto& [name, tally] : tallies) {
    table += Row({name, std::to_string(tally.runs), std::to_string(tally.passed), std::to_string(tally.failed),
                  std::to_string(tally.notJudged), YieldText(tally.Yield())},
                 numeric, "td");
  }
  return table + "</tbody>\n</table>\n";
}

// The first line of the printed summary: the totals.
std::string Totals(const Summary& summary, const std::vector<std::string>& folders) {
  const std::string text = SummaryText(summary, folders);
  return text.substr(0, text.find('\n'));
}

// The faults found alone on their pair, and the line of the runs where none was.
std::string FaultsTable(const Summary& summary) {
  const std::vector<FaultRank> faults = summary.Faults();
  const std::string notOne = NotOneFaultLine(summary);
  if (faults.empty() && notOne.empty()) return "<h2>Faults</h2>\n<p>No fault was found.</p>\n";
  std::string table = "<h2>Faults, most often first</h2>\n";
  if (faults.empty()) {
    table += "<p>No one fault was found.</p>\n";
  } else {
    const std::vector<bool> numeric{true, true, false};
    table +=
        "<table id=\"faults\">\n<thead>" + Row({"runs", "of runs", "fault"}, numeric, "th") + "</thead>\n<tbody>\n";
    for (const FaultRank& rank : faults) {
      table += Row({std::to_string(rank.runs), ShareText(rank.runs, summary.All().runs), rank.text}, numeric, "td");
    }
    table += "</tbody>\n</table>\n";
  }
  if (!notOne.empty()) table += "<p id=\"not-one-fault\">" + Escaped(notOne) + "</p>\n";
  return table;
}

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

std::string SummaryPage(const Summary& summary, const std::vector<std::string>& folders, std::string_view svgMap) {
  const Tally& all = summary.All();
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Everything is in the page: nothing may be fetched, nothing run.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>Board test runs: " +
      std::to_string(all.runs) + " runs, yield " + YieldText(all.Yield()) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n";
  page += "<main>\n<h1>Board test runs</h1>\n<p id=\"totals\">" + Escaped(Totals(summary, folders)) + "</p>\n";
  if (all.runs > 0) {
    // The faults found first, then where on the chip: a pin's count alone
    // misleads, a stuck line marking every pin of its pair.
    page += FaultsTable(summary);
    page += std::string(svgMap) + "\n";
    const std::vector<PinRank> pareto = summary.Pareto();
    if (pareto.empty()) {
      page += "<p>No pin was marked.</p>\n";
    } else {
      const std::vector<bool> numeric{true, true, true, false, false};
      page += "<h2>Pins marked, most often first</h2>\n<table id=\"pins\">\n<thead>" +
              Row({"pin", "runs", "of runs", "pair", "marked with"}, numeric, "th") + "</thead>\n<tbody>\n";
      for (const PinRank& rank : pareto) {
        page += Row({std::to_string(rank.pin), std::to_string(rank.runs), ShareText(rank.runs, all.runs), rank.pair,
                     MarkedWithText(rank)},
                    numeric, "td");
      }
      page += "</tbody>\n</table>\n";
    }
    page += "<h2>By station</h2>\n" + TallyTable("station", "stations", summary.ByStation());
    page += "<h2>By day (UTC)</h2>\n" + TallyTable("day", "days", summary.ByDay());
  } else {
    page += std::string(svgMap) + "\n";
  }
  const std::string skipped = SkippedLine(summary);
  if (!skipped.empty()) page += "<p class=\"skipped\" id=\"skipped\">" + Escaped(skipped) + "</p>\n";
  return page + "</main>\n</body>\n</html>\n";
}

}  // namespace brenmoor::records
