/*
 * Turns a diagnosed run into its JSON record and makes the name of the file that holds it.
 * RecordOf walks the outcome and joins each pair to its diagnosis by name, while the helpers above
 * it build the nested objects and the NameOf overloads supply the words for the enumerations.
 * RecordBytes serialises that object, and RecordFileName builds a name from the same outcome and
 * station. A value the run does not have is mostly written as null, but a few keys are left out
 * instead, so a reader has to allow for both.
 */
#include "records/record.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>
#include <algorithm>

#include "boardtest/interconnect.h"
#include "diagnosis/diagnosis.h"

namespace brenmoor::records {
namespace {

using boardtest::CheckKind;
using boardtest::DownloadEnd;
using boardtest::RunEnd;
using boardtest::Verdict;

// The record is UTF-8: the table's texts, the host's name and the diagnosis's words.
QString Utf8Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An empty text is written as null, so a run with no board or no failure does not show an empty
// string.
QJsonValue OrNull(const std::string& text) { return text.empty() ? QJsonValue() : QJsonValue(Utf8Text(text)); }

QJsonArray PinsOf(std::pair<int, int> pins) { return {pins.first, pins.second}; }

// A fault: its kind's word, its words, the bits of its pair's lines it
// touches, the other pair's line where it touches one, the pins of each line
// and the level where its kind reads one.
QJsonObject FaultRecord(const diagnosis::Fault& fault) {
  QJsonObject entry{{"kind", Utf8Text(diagnosis::ShapeOf(fault.kind).word)},
                    {"text", Utf8Text(diagnosis::Describe(fault))}};
  // For a fault joining bit 3 of its own pair to bit 5 of another, "lines" becomes [3],
  // "otherLine" 5, and "pins" holds both lines' pins. So "pins" can be longer than "lines", and
  // the two are not matched by index.
  QJsonArray bits;
  QJsonArray pins;
  for (const diagnosis::FaultLine& line : fault.lines) {
    pins.append(PinsOf(line.pins));
    // The pair's name decides where a line goes. The other pair has one key for its name and one
    // for its bit, so they have room for a single foreign line.
    if (line.pair == fault.pair) {
      bits.append(line.bit);
    } else {
      entry["otherPair"] = Utf8Text(line.pair);
      entry["otherLine"] = line.bit;
    }
  }
  // The test is for a level being there, not for its value, so a level of 0 is written too.
  // Without a level the key is absent, not null.
  if (fault.level) entry["level"] = *fault.level;
  entry["lines"] = bits;
  entry["pins"] = pins;
  return entry;
}

QJsonObject DiagnosisRecord(const diagnosis::PairDiagnosis& found) {
  QJsonArray faults;
  for (const auto& fault : found.faults) faults.append(FaultRecord(fault));
  QJsonArray lines;
  for (const int line : found.lines) lines.append(line);
  // The limit kFaultsListed goes to the wording alone; the "faults" array takes every fault in the
  // diagnosis.
  return {{"finding", Utf8Text(diagnosis::NameOf(found.finding))},
          {"text", Utf8Text(diagnosis::Describe(found, diagnosis::kFaultsListed))},
          {"faults", faults},
          {"linesReadWrong", lines},
          {"checksNotSeen", found.checksNotSeen}};
}

// `found` may be null when the pair has no diagnosis, and "diagnosis" is then null while the
// pair's own results are still written.
QJsonObject PairRecord(const boardtest::PairOutcome& pair, const diagnosis::PairDiagnosis* found) {
  QJsonArray checks;
  for (const auto& check : pair.checks) {
    // "read" is null when nothing was read, which keeps that apart from a byte read as 0.
    QJsonObject entry{{"kind", Utf8Text(NameOf(check.kind))},
                      {"expected", check.expected},
                      {"echoed", check.echoed},
                      {"read", check.read ? QJsonValue(*check.read) : QJsonValue()}};
    // Only the walking checks are about a single bit. The other kinds leave the key out, so that
    // no reader takes their `bit` for a meaningful one.
    if (check.kind == CheckKind::WalkingOne || check.kind == CheckKind::WalkingZero) entry["bit"] = check.bit;
    checks.append(entry);
  }
  QJsonArray pins;
  for (const int pin : pair.pinsMarked) pins.append(pin);
  return {{"name", Utf8Text(pair.name)},
          {"finished", pair.finished},
          {"errors", pair.errors},
          {"pinsMarked", pins},
          {"checks", checks},
          {"diagnosis", found != nullptr ? QJsonValue(DiagnosisRecord(*found)) : QJsonValue()}};
}

// A wire of the interconnect step: its pair, its line (the bit of the pair's
// input port) and its two pins, as a fault of the step names the lines it touches.
QJsonObject WireRecord(const diagnosis::FaultLine& line) {
  return {{"pair", Utf8Text(line.pair)}, {"line", line.bit}, {"pins", PinsOf(line.pins)}};
}

// A fault of the step: as a pair's, but on wires of any pairs.
QJsonObject StepFaultRecord(const diagnosis::Fault& fault) {
  QJsonArray wires;
  for (const diagnosis::FaultLine& line : fault.lines) wires.append(WireRecord(line));
  QJsonObject entry{{"kind", Utf8Text(diagnosis::ShapeOf(fault.kind).word)},
                    {"text", Utf8Text(diagnosis::Describe(fault))},
                    {"wires", wires}};
  if (fault.level) entry["level"] = *fault.level;
  return entry;
}

QJsonObject StepDiagnosisRecord(const diagnosis::InterconnectDiagnosis& found) {
  QJsonArray faults;
  for (const auto& fault : found.faults) faults.append(StepFaultRecord(fault));
  QJsonArray wrong;
  // The diagnosis names wrong wires by their index in InterconnectWires(), so each index must lie
  // within that table and mean the same wire as when the diagnosis was made. The wire is then
  // spelt out by pair, line and pins, and the record can be read without the table.
  for (const std::size_t wire : found.wrong) {
    const boardtest::InterconnectWire& at = boardtest::InterconnectWires()[wire];
    wrong.append(WireRecord({std::string(at.pair->name), at.bit, at.pins}));
  }
  return {{"finding", Utf8Text(diagnosis::NameOf(found.finding))},
          {"text", Utf8Text(diagnosis::Describe(found))},
          {"faults", faults},
          {"wiresReadWrong", wrong}};
}

// The step's patterns as read: each input port's expected byte and the byte
// its examine showed (null when hidden), in the pairs' order.
QJsonArray PatternsRecord(const boardtest::InterconnectOutcome& step) {
  QJsonArray patterns;
  for (const auto& reads : step.patterns) {
    // The two arrays run in step: place i in both is the same port. A hidden read is appended as
    // null and not skipped, since skipping it would shift the later ports against their expected
    // bytes.
    QJsonArray expected;
    QJsonArray read;
    for (const boardtest::PortRead& port : reads) {
      expected.append(port.expected);
      read.append(port.read ? QJsonValue(*port.read) : QJsonValue());
    }
    patterns.append(QJsonObject{{"expected", expected}, {"read", read}});
  }
  return patterns;
}

// The interconnect step, written only when the station's switch had it on:
// whether the run got to it, and what it found there.
QJsonObject StepRecord(const diagnosis::DiagnosedRun& run) {
  // Both the outcome and its diagnosis must be there, as the code below dereferences both. If
  // either is missing the object holds "ran" alone, so a reader must look at that before the other
  // keys.
  if (!run.outcome.interconnect || !run.interconnect) return {{"ran", false}};
  const boardtest::InterconnectOutcome& step = *run.outcome.interconnect;
  QJsonArray pins;
  for (const int pin : step.pinsMarked) pins.append(pin);
  return {{"ran", true},
          {"finished", step.finished},
          {"errors", step.errors},
          {"pinsMarked", pins},
          {"patterns", PatternsRecord(step)},
          {"seconds", step.duration.count()},
          {"diagnosis", StepDiagnosisRecord(*run.interconnect)}};
}

// No read-back gives null, while one that stopped early still gives an object, with "finished" and
// "stoppedAt" telling how far it got.
QJsonValue ReadBackRecord(const std::optional<boardtest::ReadBackOutcome>& readBack) {
  if (!readBack) return {};
  QJsonArray differences;
  for (const boardtest::ByteDifference& byte : readBack->differences) {
    differences.append(QJsonObject{{"address", byte.address}, {"read", byte.read}, {"expected", byte.expected}});
  }
  return QJsonObject{{"bytesInFile", readBack->bytesInFile},
                     {"bytesCompared", readBack->bytesCompared},
                     {"bytesDiffering", readBack->bytesDiffering},
                     {"differences", differences},
                     {"finished", readBack->finished},
                     {"stoppedAt", readBack->stoppedAt ? QJsonValue(*readBack->stoppedAt) : QJsonValue()},
                     {"characters", static_cast<qint64>(readBack->characters)},
                     {"seconds", readBack->duration.count()}};
}

// Null when the run has no download. The read-back inside is decided separately, so a download can
// be recorded with "readBack" null.
QJsonValue DownloadRecord(const std::optional<boardtest::DownloadOutcome>& download) {
  if (!download) return {};
  return QJsonObject{{"end", Utf8Text(NameOf(download->end))},
                     {"recordsSent", download->recordsSent},
                     {"recordsInFile", download->recordsInFile ? QJsonValue(*download->recordsInFile) : QJsonValue()},
                     {"characters", static_cast<qint64>(download->characters)},
                     {"seconds", download->duration.count()},
                     {"readBack", ReadBackRecord(download->readBack)}};
}

// The cast drops what is below a millisecond without rounding: 1.2349 s after the epoch becomes
// 1234 ms. The record's start and the file name both come through here, so they agree to the
// millisecond.
QDateTime Utc(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

}  // namespace

// Works byte by byte, so a letter outside ASCII becomes one '-' for each of its UTF-8 bytes. The
// '_' is replaced as well, because it separates the fields of a record's file name: "bench_3.lab"
// becomes "bench-3-lab". An empty host becomes "unknown", so that its field is never empty.
std::string HostInFileNames(const std::string& host) {
  std::string safe;
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    safe += plain ? c : '-';
  }
  return safe.empty() ? "unknown" : safe;
}

// These words are part of the record's format, so changing one changes what readers of the records
// must know. The switch has no default, which lets a compiler warn of an enumerator without a
// word; the return after it catches values outside the enumeration.
std::string_view NameOf(RunEnd end) {
  switch (end) {
    case RunEnd::Finished:
      return "finished";
    case RunEnd::Abandoned:
      return "abandoned";
    case RunEnd::ProgramEnded:
      return "programEnded";
    case RunEnd::PlatformFailure:
      return "platformFailure";
  }
  return "unknown";
}

// The record says "passed" and "failed" without the enumerators' "Board", so the words cannot be
// derived from the names in the code.
std::string_view NameOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::None:
      return "none";
    case Verdict::BoardPassed:
      return "passed";
    case Verdict::BoardFailed:
      return "failed";
  }
  return "unknown";
}

std::string_view NameOf(CheckKind kind) {
  switch (kind) {
    case CheckKind::WalkingOne:
      return "walkingOne";
    case CheckKind::WalkingZero:
      return "walkingZero";
    case CheckKind::Alternating:
      return "alternating";
    case CheckKind::ExtraLine:
      return "extraLine";
  }
  return "unknown";
}

std::string_view NameOf(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::Loaded:
      return "loaded";
    case DownloadEnd::LineLost:
      return "lineLost";
    case DownloadEnd::FileFailed:
      return "fileFailed";
  }
  return "unknown";
}

// Unlike the other overloads this one has no "unknown": a value outside the enumeration gives
// nothing, as None does, and ends as null in the record.
std::optional<std::string_view> NameOf(boardtest::BoardSource source) {
  switch (source) {
    case boardtest::BoardSource::None:
      return std::nullopt;
    case boardtest::BoardSource::CommandLine:
      return "commandLine";
    case boardtest::BoardSource::Asked:
      return "asked";
  }
  return std::nullopt;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
  return Utc(time).toString(Qt::ISODateWithMs).toStdString();
}

// The host is kept here as the machine gives it; only the file name narrows its characters. The
// process number is the one a leftover temporary file is later matched to a running process by.
StationInfo ThisStation(const std::string& program) {
  return {QSysInfo::machineHostName().toStdString(), program, BRENMOOR_VERSION, QCoreApplication::applicationPid()};
}

QJsonObject RecordOf(const diagnosis::DiagnosedRun& run, const StationInfo& station) {
  const boardtest::RunOutcome& outcome = run.outcome;
  QJsonArray pairs;
  // Pairs keep the outcome's order. The diagnosis is looked up by the pair's name and not by
  // position, so the two lists need not line up.
  for (const auto& pair : outcome.pairs) pairs.append(PairRecord(pair, diagnosis::DiagnosisOf(run, pair.name)));
  // QJsonObject keeps its keys sorted, so the order they are listed in here does not show in the
  // file.
  QJsonObject record{
      {"schema", Utf8Text(kSchemaName)},
      {"schemaVersion", kSchemaVersion},
      {"station", QJsonObject{{"host", Utf8Text(station.host)},
                              {"program", Utf8Text(station.program)},
                              {"version", Utf8Text(station.version)},
                              {"process", static_cast<qint64>(station.process)}}},
      {"board", OrNull(outcome.board)},
      {"boardSource", NameOf(outcome.boardSource) ? QJsonValue(Utf8Text(*NameOf(outcome.boardSource))) : QJsonValue()},
      {"started", Utf8Text(UtcText(outcome.started))},
      {"seconds", outcome.duration.count()},
      {"options",
       QJsonObject{{"loadDemo", outcome.options.loadDemo}, {"h1", outcome.options.h1}, {"h2", outcome.options.h2}}},
      {"end", Utf8Text(NameOf(outcome.end))},
      {"verdict", Utf8Text(NameOf(outcome.verdict))},
      {"failure", OrNull(outcome.failure)},
      {"pairs", pairs},
      {"download", DownloadRecord(outcome.download)}};
  // Absent with the switch off: such a record is as the version before had it.
  if (outcome.options.interconnect) record["interconnect"] = StepRecord(run);
  return record;
}

QByteArray RecordBytes(const diagnosis::DiagnosedRun& run, const StationInfo& station) {
  return QJsonDocument(RecordOf(run, station)).toJson(QJsonDocument::Compact);
}

// The padding keeps the length at 16 when the number has leading zeros: 0x1f gives
// "000000000000001f". The system generator needs no seeding, so processes started together do not
// repeat each other's numbers.
std::string UniqueNamePart() {
  return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').toStdString();
}

// The order of the fields matters: the reader of leftover temporary names splits at '_' and takes
// the second field as the host and the third as the process. The start comes first and has a fixed
// width, so sorting by name also sorts by time.
std::string RecordFileName(const boardtest::RunOutcome& outcome, const StationInfo& station, int sequence) {
  // The closing Z is plain text in the format, true only because Utc has already made the time
  // UTC. The format has no colons, which Windows does not allow in file names.
  const std::string start = Utc(outcome.started).toString("yyyyMMddTHHmmss.zzzZ").toStdString();
  return start + "_" + HostInFileNames(station.host) + "_" + std::to_string(station.process) + "_" +
         std::to_string(sequence) + "_" + UniqueNamePart() + ".json";
}

}  // namespace brenmoor::records
