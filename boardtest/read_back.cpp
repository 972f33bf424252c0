#include "boardtest/read_back.h"

#include <QLocale>
#include <cstdio>
#include <optional>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

// An address as the pod takes it in a command: lower-case hex, as the
// program's other literals.
std::string AddressText(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(address));
  return text;
}

// What the pod shows before an examined byte, "F000 ": the byte itself may
// come a moment later, so it is taken from what the next wait reads too.
std::string EchoHead(std::uint16_t address) {
  const std::string echo = cmd::ExamineEcho(AddressText(address), 0);
  return echo.substr(0, echo.size() - 2);
}

std::string Dollar(std::uint16_t value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "$%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string Count(int n) { return QLocale(QLocale::English).toString(n).toStdString(); }

// The read-back as it goes: the outcome, and the bar's share moved along
// with the bytes compared.
class Comparison {
 public:
  Comparison(RunState& run, ReadBackOutcome& found, int steps) : run_(run), found_(found), steps_(steps) {}

  void Compare(const ByteDifference& byte) {
    ++found_.bytesCompared;
    if (byte.read != byte.expected) {
      ++found_.bytesDiffering;
      if (found_.differences.size() < ReadBackOutcome::kDifferencesKept) found_.differences.push_back(byte);
    }
    Follow(found_.bytesCompared);
  }

  // The bar at the share of the bytes compared so far.
  void Follow(int compared) {
    const int due = found_.bytesInFile == 0 ? steps_ : compared * steps_ / found_.bytesInFile;
    for (; advanced_ < due; ++advanced_) run_.AdvanceProgress();
  }

  ReadBackOutcome& Found() { return found_; }

 private:
  RunState& run_;
  ReadBackOutcome& found_;
  int steps_;
  int advanced_ = 0;
};

// A byte whose echo began to come: its value is read from what that wait and
// the next one saw.
struct Shown {
  std::uint16_t address;
  std::uint8_t expected;
  std::string seen;
};

bool Settle(Comparison& comparison, const Shown& shown, const std::string& after) {
  const std::optional<std::uint8_t> read = cmd::ReadExamineEcho(AddressText(shown.address), shown.seen + after);
  if (!read) return false;
  comparison.Compare({shown.address, *read, shown.expected});
  return true;
}

// One span: false where the pod stopped answering, which `stoppedAt` names.
bool ReadSpan(RunState& run, const EepromSpan& span, Comparison& comparison) {
  std::optional<Shown> shown;
  for (std::size_t i = 0; i < span.bytes.size(); ++i) {
    const auto address = static_cast<std::uint16_t>(span.address + i);
    run.Send(i == 0 ? cmd::MemoryExamine(AddressText(address)) : std::string());
    std::string seen;
    const bool came = link::waitfor(run.link, EchoHead(address), run.clock, seen) == link::kSeen;
    if (shown && !Settle(comparison, *shown, seen)) {
      comparison.Found().stoppedAt = shown->address;
      return false;
    }
    if (!came) {
      comparison.Found().stoppedAt = address;
      return false;
    }
    shown = Shown{address, span.bytes[i], std::move(seen)};
  }
  run.Send(cmd::kEndExamine);
  std::string seen;
  const bool prompted = link::waitfor(run.link, cmd::kStoppedPrompt, run.clock, seen) == link::kSeen;
  if (shown && !Settle(comparison, *shown, seen)) {
    comparison.Found().stoppedAt = shown->address;
    return false;
  }
  if (!prompted) comparison.Found().stoppedAt = static_cast<std::uint16_t>(span.address + span.bytes.size() - 1);
  return prompted;
}

}  // namespace

ReadBackOutcome ReadBack(RunState& run, const EepromImage& image, int steps) {
  ReadBackOutcome found;
  const std::int64_t takenBefore = run.charactersTaken;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<EepromSpan> spans = image.Spans();
  found.bytesInFile = image.Bytes();
  Comparison comparison(run, found, steps);
  found.finished = true;
  for (const EepromSpan& span : spans) {
    if (ReadSpan(run, span, comparison)) continue;
    found.finished = false;
    // Out of the examine, should the pod come back before the next run.
    run.Send(cmd::kEndExamine);
    run.Await(cmd::kStoppedPrompt);
    break;
  }
  if (spans.empty()) comparison.Follow(0);
  found.characters = run.charactersTaken - takenBefore;
  found.duration = std::chrono::steady_clock::now() - start;
  return found;
}

std::string ReadBackMessage(const ReadBackOutcome& found) {
  if (found.Verified()) return "Demo & Boot loaded and verified";
  std::string text = "Demo & Boot NOT loaded: ";
  if (found.bytesDiffering > 0) {
    const ByteDifference& first = found.differences.front();
    text += Count(found.bytesDiffering) + " of " + Count(found.bytesCompared) + " bytes differ, the first at " +
            Dollar(first.address, 4) + " (read " + Dollar(first.read, 2) + ", expected " + Dollar(first.expected, 2) +
            ")";
    if (found.finished) return text;
    text += "; ";
  }
  const std::string at = found.stoppedAt ? " at " + Dollar(*found.stoppedAt, 4) : std::string();
  return text + "the EEPROM could not be read back: the pod stopped answering" + at + " after " +
         Count(found.bytesCompared) + " of " + Count(found.bytesInFile) + " bytes";
}

std::vector<std::string> ReadBackLog(const ReadBackOutcome& found) {
  std::vector<std::string> lines;
  lines.push_back("EEPROM read back: " + Count(found.bytesCompared) + " of " + Count(found.bytesInFile) +
                  " bytes compared, " + Count(found.bytesDiffering) + " differ");
  for (const ByteDifference& byte : found.differences) {
    lines.push_back(Dollar(byte.address, 4) + " read " + Dollar(byte.read, 2) + ", expected " +
                    Dollar(byte.expected, 2));
  }
  if (!found.finished) {
    lines.push_back("EEPROM read back stopped" +
                    (found.stoppedAt ? " at " + Dollar(*found.stoppedAt, 4) : std::string()) +
                    ": the pod did not answer");
  }
  return lines;
}

}  // namespace brenmoor::boardtest
