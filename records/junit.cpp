/*
 * Turns a run's outcome into a list of test cases and writes that list as one JUnit suite.
 * WriteJUnit builds the whole list first, because the suite element opens with totals counted from
 * it. The functions that build cases start from a passed case and overwrite its result only when
 * something went wrong. Text from the run and the station goes through XmlText on its way out, and
 * the file appears at its path only once the commit succeeds.
 */
#include "records/junit.h"

#include <QDir>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <chrono>
#include <optional>
#include <vector>

#include "boardtest/port_pairs.h"
#include "boardtest/read_back.h"

namespace brenmoor::records {
namespace {

using boardtest::RunEnd;

// What a test case came to: nothing (it passed), or a failure, an error or
// a skip with its message.
struct CaseResult {
  // Passed is the default, so a case that nothing touches counts as passed; its message stays
  // empty and WriteCase does not write it.
  enum class Kind { Passed, Failure, Error, Skipped } kind = Kind::Passed;
  std::string message;
};

// One testcase element. The seconds stay 0 for a pair, step or download that has no outcome to
// take a duration from.
struct TestCase {
  std::string name;
  double seconds = 0;
  CaseResult result;
};

// Why a selected pair that has no outcome was not tested.
std::string NotTestedBecause(const boardtest::RunOutcome& outcome) {
  // A run that finished and still lacks the outcome falls out of the switch to the plain text at
  // the end, as there is no cause to name.
  switch (outcome.end) {
    case RunEnd::Abandoned:
      return "not tested: the pod did not answer stop, device or reset";
    case RunEnd::ProgramEnded:
      return "not tested: the pod stopped answering in an earlier pair";
    case RunEnd::PlatformFailure:
      return "not tested: " + outcome.failure;
    case RunEnd::Finished:
      break;
  }
  return "not tested";
}

// Pins 3 and 14 give "3, 14". No pins give an empty string, so callers put "no pin marked" in its
// place.
std::string PinList(const std::vector<int>& pins) {
  std::string list;
  for (const int pin : pins) list += (list.empty() ? "" : ", ") + std::to_string(pin);
  return list;
}

// Matches the selected pair to its outcome by name. An unfinished pair is tested for before its
// error count, so it is reported as an error even when some checks had already failed.
TestCase PairCase(const boardtest::PortPair& pair, const boardtest::RunOutcome& outcome) {
  TestCase test{std::string(pair.name), 0, {}};
  const boardtest::PairOutcome* found = nullptr;
  // The loop runs to the end, so if a name occurred twice the later outcome would count.
  for (const auto& tested : outcome.pairs) {
    if (tested.name == pair.name) found = &tested;
  }
  if (!found) return {test.name, 0, {CaseResult::Kind::Error, NotTestedBecause(outcome)}};
  test.seconds = found->duration.count();
  if (!found->finished) {
    test.result = {CaseResult::Kind::Error, "Connection Problem: the pod did not answer the pair's set-up"};
  } else if (found->errors > 0) {
    const std::string pins = found->pinsMarked.empty() ? "no pin marked" : "pins " + PinList(found->pinsMarked);
    // With 3 errors in 16 checks and pins 5 and 6 marked, this reads "3 of 16 checks did not read
    // back; pins 5, 6".
    test.result = {CaseResult::Kind::Failure, std::to_string(found->errors) + " of " +
                                                  std::to_string(found->checks.size()) + " checks did not read back; " +
                                                  pins};
  }
  return test;
}

// The interconnect step's case: failed with what its codes point to and the
// pins it marked; an error when the run did not get to it or its set-up went
// unanswered.
TestCase StepCase(const diagnosis::DiagnosedRun& run) {
  TestCase test{std::string(diagnosis::kInterconnect), 0, {}};
  const boardtest::RunOutcome& outcome = run.outcome;
  // Both the step's outcome and its diagnosis are dereferenced below, so lacking either one ends
  // here as an error.
  if (!outcome.interconnect || !run.interconnect)
    return {test.name, 0, {CaseResult::Kind::Error, NotTestedBecause(outcome)}};
  const boardtest::InterconnectOutcome& step = *outcome.interconnect;
  test.seconds = step.duration.count();
  if (!step.finished) {
    // Counted errors or a finding other than NoFault is enough to fail the step: a diagnosis can
    // fail it with no errors, and errors fail it even under NoFault.
    test.result = {CaseResult::Kind::Error, "Connection Problem: the pod did not answer the step's set-up"};
  } else if (step.errors > 0 || run.interconnect->finding != diagnosis::Finding::NoFault) {
    const std::string pins = step.pinsMarked.empty() ? "no pin marked" : "pins " + PinList(step.pinsMarked);
    test.result = {CaseResult::Kind::Failure, diagnosis::Describe(*run.interconnect) + "; " + pins};
  }
  return test;
}

// The download has a case in every report, even when it was never asked for. Without an outcome it
// is skipped with a reason, or is an error when the platform failed.
TestCase DownloadCase(const boardtest::RunOutcome& outcome) {
  TestCase test{"download", 0, {}};
  if (!outcome.download) {
    // The first condition that holds wins, so an unticked Load Demo is given as the reason even if
    // the board failed too. A null `why` marks the platform failure, which becomes an error with
    // the outcome's own text instead of a skip.
    const char* why = !outcome.options.loadDemo                            ? "Load Demo not ticked"
                      : outcome.verdict == boardtest::Verdict::BoardFailed ? "the board failed"
                      : outcome.end == RunEnd::PlatformFailure             ? nullptr
                                                                           : "the run ended before its verdict";
    test.result =
        why ? CaseResult{CaseResult::Kind::Skipped, why} : CaseResult{CaseResult::Kind::Error, outcome.failure};
    return test;
  }
  const auto& download = *outcome.download;
  test.seconds = download.duration.count();
  // Reads "120 of 200 records sent", or "120 of ? records sent" when the file's total is not
  // known.
  const std::string sent = std::to_string(download.recordsSent) + " of " +
                           (download.recordsInFile ? std::to_string(*download.recordsInFile) : "?") + " records sent";
  switch (download.end) {
    // Passed so far; the read-back below can still turn it into a failure. Loaded without a
    // read-back stays passed.
    case boardtest::DownloadEnd::Loaded:
      break;
    case boardtest::DownloadEnd::LineLost:
      test.result = {CaseResult::Kind::Failure, "the line was lost: " + sent};
      break;
    case boardtest::DownloadEnd::FileFailed:
      test.result = {CaseResult::Kind::Error, outcome.failure};
      break;
  }
  // Sent whole but not found in the EEPROM: the board does not hold its program.
  if (download.end == boardtest::DownloadEnd::Loaded && download.readBack && !download.readBack->Verified()) {
    test.result = {CaseResult::Kind::Failure, boardtest::ReadBackMessage(*download.readBack)};
  }
  return test;
}

// XML 1.0 cannot hold most control characters, not even as character
// references; a scanned GS1 barcode holds the group separator 0x1D. Each is
// written as a visible escape, "\x1D" (the run's record keeps it exact).
bool XmlTakes(char32_t c) {
  // The gaps between the ranges also leave out the surrogates 0xD800 to 0xDFFF and the
  // noncharacters 0xFFFE and 0xFFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// The text, from UTF-8, with what XML cannot hold escaped.
QString XmlText(const std::string& text) {
  QString xml;
  // Goes by whole code points, not UTF-16 units: a character above 0xFFFF would otherwise arrive
  // as two surrogates, and XmlTakes would refuse both.
  for (const char32_t c : QString::fromStdString(text).toUcs4()) {
    if (XmlTakes(c)) {
      xml += QString::fromUcs4(&c, 1);
    } else {
      // Pads to two digits but never cuts: 0x1 becomes "\x01" and 0xFFFE becomes "\xFFFE".
      xml += "\\x" + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(2, '0');
    }
  }
  return xml;
}

// Why the file could not be written: the system's reason, when it gave one.
Status Cannot(const QSaveFile& file) {
  const std::string why = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                               : "the XML writer refused what it was given";
  return {"cannot write " + QDir::toNativeSeparators(file.fileName()).toStdString() + ": " + why};
}

// The attributes have to be written before the child element, since the stream writer accepts them
// only right after a start element.
void WriteCase(QXmlStreamWriter& xml, const std::string& suite, const TestCase& test) {
  xml.writeStartElement("testcase");
  xml.writeAttribute("classname", XmlText(suite));
  xml.writeAttribute("name", XmlText(test.name));
  // Fixed notation with a point in any locale: 2.5 seconds is written as "2.500".
  xml.writeAttribute("time", QString::number(test.seconds, 'f', 3));
  // Stays null for a passed case, which JUnit shows by a testcase with no child element.
  const char* element = nullptr;
  switch (test.result.kind) {
    case CaseResult::Kind::Passed:
      break;
    case CaseResult::Kind::Failure:
      element = "failure";
      break;
    case CaseResult::Kind::Error:
      element = "error";
      break;
    case CaseResult::Kind::Skipped:
      element = "skipped";
      break;
  }
  if (element) {
    xml.writeStartElement(element);
    xml.writeAttribute("message", XmlText(test.result.message));
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

// Each comparison adds 1 or 0.
int CountOf(const std::vector<TestCase>& cases, CaseResult::Kind kind) {
  int n = 0;
  for (const auto& test : cases) n += test.result.kind == kind;
  return n;
}

}  // namespace

// Cases stand in the order of PortPairs, then the interconnect step, then the download. Four
// selected pairs with the interconnect step make tests="6".
Status WriteJUnit(const diagnosis::DiagnosedRun& run, const StationInfo& station, const std::string& path) {
  const boardtest::RunOutcome& outcome = run.outcome;
  std::vector<TestCase> cases;
  for (const auto& pair : boardtest::PortPairs()) {
    // A selected pair gets a case even if the run never reached it, so the total reflects what was
    // asked for, not what was done.
    if (boardtest::IsSelected(pair, outcome.options)) cases.push_back(PairCase(pair, outcome));
  }
  if (outcome.options.interconnect) cases.push_back(StepCase(run));
  cases.push_back(DownloadCase(outcome));
  const std::string suite = "board " + (outcome.board.empty() ? std::string("(no identity)") : outcome.board);

  // QSaveFile writes to a temporary file and renames it on commit, so returning early leaves an
  // earlier report at this path as it was.
  QSaveFile file(QString::fromStdString(path));
  // Unbuffered: a full disk fails a write, and so the commit.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Cannot(file);
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("testsuites");
  xml.writeStartElement("testsuite");
  xml.writeAttribute("name", XmlText(suite));
  xml.writeAttribute("tests", QString::number(cases.size()));
  xml.writeAttribute("failures", QString::number(CountOf(cases, CaseResult::Kind::Failure)));
  xml.writeAttribute("errors", QString::number(CountOf(cases, CaseResult::Kind::Error)));
  xml.writeAttribute("skipped", QString::number(CountOf(cases, CaseResult::Kind::Skipped)));
  xml.writeAttribute("time", QString::number(outcome.duration.count(), 'f', 3));
  xml.writeAttribute("timestamp", XmlText(UtcText(outcome.started)));
  xml.writeAttribute("hostname", XmlText(station.host));
  xml.writeStartElement("properties");
  // The first entry spells out its type, which fixes the element type for the rest. The names are
  // plain literals and need no escaping; the values do.
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"board", outcome.board},
                                    {"program", station.program},
                                    {"version", station.version},
                                    {"end", std::string(NameOf(outcome.end))},
                                    {"verdict", std::string(NameOf(outcome.verdict))}}) {
    xml.writeStartElement("property");
    xml.writeAttribute("name", name);
    xml.writeAttribute("value", XmlText(value));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  for (const auto& test : cases) WriteCase(xml, suite, test);
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  // A writer error skips the commit, and the file's destructor then discards what was written.
  if (xml.hasError() || !file.commit()) return Cannot(file);
  return {};
}

}  // namespace brenmoor::records
