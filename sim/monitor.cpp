#include "sim/monitor.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

namespace brenmoor::sim {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::optional<unsigned> ParseHex(std::string_view text) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    words.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return words;
}

std::string ExamineLine(std::uint16_t address, std::uint8_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X %02X ", address, value);
  return text;
}

}  // namespace

Monitor::Monitor(PodConfig config)
    : config_(std::move(config)),
      board_(config_.board),
      mode_(config_.withholdPrompt ? Mode::Dialogue : Mode::Ready),
      stopped_(config_.startStopped) {}

void Monitor::Feed(std::string_view chars, int baud) {
  if (chars.empty()) return;
  if (transcript_.empty() || transcript_.back().baud != baud) transcript_.push_back({baud, {}});
  transcript_.back().text += chars;
  arrivalBaud_ = baud;
  for (const char c : chars) {
    if (nextBaud_ != 0 && c != '\n') podBaud_ = std::exchange(nextBaud_, 0);
    if (hangUpDue_) return;
    // A character at another speed than the pod's own is a framing error,
    // taken as a NUL: nothing the pod understands.
    if (baud != podBaud_) {
      ++wrongSpeed_;
      Take('\0');
      continue;
    }
    Take(c);
  }
}

void Monitor::PressReset() {
  mode_ = config_.withholdPrompt ? Mode::Dialogue : Mode::Ready;
  stopped_ = false;
  clockAsked_ = false;
  line_.clear();
  podBaud_ = 38400;
  nextBaud_ = 0;
  std::string text = config_.banner.empty() ? std::string() : config_.banner + std::string(kCrLf);
  Reply(config_.withholdPrompt ? text + "Clock source? " : text + Prompt());
}

void Monitor::ForgetTranscript() {
  forgottenCommands_ += static_cast<int>(commands_.size());
  commands_.clear();
  transcript_.clear();
}

int Monitor::CommandsSoFar() const { return forgottenCommands_ + static_cast<int>(commands_.size()); }

std::string Monitor::TakeOutput() { return std::exchange(output_, {}); }

void Monitor::Take(char c) {
  switch (mode_) {
    case Mode::Dialogue:
      TakeDialogue(c);
      break;
    case Mode::Ready:
    case Mode::Examine:
      TakeLine(c);
      break;
    case Mode::Load:
      TakeRecord(c);
      break;
  }
}

// After a reset without a prompt the pod asks for its clock source, answered
// by a single "1", then for the crystal frequency, answered by a line.
void Monitor::TakeDialogue(char c) {
  if (!clockAsked_ && c == '1' && line_.empty()) {
    if (!CountCommand("1")) return;
    clockAsked_ = true;
    Reply(":");
    return;
  }
  if (c == '\n') return;
  if (c != '\r') {
    line_ += c;
    return;
  }
  const std::string line = std::exchange(line_, {});
  if (!CountCommand(line)) return;
  if (clockAsked_ && !line.empty()) {
    mode_ = Mode::Ready;
    Reply(std::string(kCrLf) + Prompt());
  }
}

void Monitor::TakeLine(char c) {
  if (c == '\n') return;  // the LF of CR LF
  if (c == '\r') {
    EndOfLine();
    return;
  }
  line_ += c;
  if (config_.echo && !Silent()) Send(std::string_view(&c, 1));
}

void Monitor::EndOfLine() {
  const std::string line = std::exchange(line_, {});
  if (!CountCommand(line)) return;
  if (mode_ == Mode::Examine) {
    ExecuteExamineLine(line);
  } else {
    Execute(line);
  }
}

// Records the command; false when it is the one at which the pod hangs up.
bool Monitor::CountCommand(const std::string& text) {
  commands_.push_back({text, arrivalBaud_});
  if (config_.hangupAt > 0 && CommandsSoFar() >= config_.hangupAt) {
    hangUpDue_ = true;
    return false;
  }
  return true;
}

bool Monitor::Silent() const {
  // The command being typed is number CommandsSoFar() + 1.
  return config_.silentFrom > 0 && CommandsSoFar() + 1 >= config_.silentFrom;
}

std::string Monitor::Prompt() const { return stopped_ ? "S>" : ">"; }

void Monitor::Send(std::string_view text) {
  if (!Silent()) output_ += text;
}

void Monitor::Reply(std::string_view text) {
  // Silence starts with the command just counted, hence the look one back.
  const int command = CommandsSoFar();
  if (config_.silentFrom > 0 && command >= config_.silentFrom) return;
  if (std::find(config_.unanswered.begin(), config_.unanswered.end(), command) != config_.unanswered.end()) return;
  output_ += config_.garbage;
  output_ += text;
}

void Monitor::Execute(const std::string& line) {
  const auto words = Words(line);
  const std::string crlf(kCrLf);
  const auto done = [&] { Reply(crlf + Prompt()); };
  if (words.empty()) return done();

  const std::string_view verb = words[0];
  if (verb == "stop" && words.size() == 1) {
    board_.Mcu().Halt();
    stopped_ = true;
    return done();
  }
  if (verb == "reset" && words.size() == 1) {
    board_.Mcu().Reset();
    board_.Mcu().Halt();
    stopped_ = true;
    return done();
  }
  if (verb == "device" && words.size() == 2 && words[1] == "812a4") return done();
  if (verb == "eebase" && words.size() == 2 && ParseHex(words[1]) == kEepromBase) return done();
  if (verb == "bulk" && words.size() == 1) {
    if (!EraseEeprom()) return Reply(crlf + "EEPROM protected" + crlf + Prompt());
    return done();
  }
  if (verb == "load" && words.size() == 1) {
    mode_ = Mode::Load;
    record_.clear();
    load_ = {};
    return;
  }
  const bool refused = config_.refusedBaud != 0 && words.size() == 2 && words[1] == std::to_string(config_.refusedBaud);
  if (verb == "baud" && words.size() == 2 && (words[1] == "1200" || words[1] == "38400") && !refused) {
    done();  // answered at the old speed; the LF of the line may follow at it too
    nextBaud_ = words[1] == "1200" ? 1200 : 38400;
    return;
  }
  if (verb == "mm" && (words.size() == 2 || words.size() == 3)) {
    const auto address = ParseHex(words[1]);
    const auto value = words.size() == 3 ? ParseHex(words[2]) : std::optional<unsigned>(0);
    if (address && *address <= 0xFFFF && value && *value <= 0xFF) {
      if (words.size() == 3) {
        if (!WriteTarget(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*value))) return;
        return done();
      }
      examined_ = static_cast<std::uint16_t>(*address);
      mode_ = Mode::Examine;
      return ShowExamined();
    }
  }
  Reply(crlf + "What?" + crlf + Prompt());
}

void Monitor::ShowExamined() {
  if (!config_.scrambleEchoes) {
    const std::optional<std::uint8_t> value = ReadTarget(examined_);
    if (value) Reply(std::string(kCrLf) + ExamineLine(examined_, *value));
    return;
  }
  // Line noise in place of the echo: any byte but a prompt's '>'.
  std::string noise;
  for (int i = 0; i < 12; ++i) {
    noise_ = noise_ * 1103515245u + 12345u;
    const char byte = static_cast<char>((noise_ >> 16) & 0xFF);
    noise += byte == '>' ? '\0' : byte;
  }
  Reply(noise);
}

// In examine mode "." ends, an empty line steps on, a value is written and
// the next byte shown.
void Monitor::ExecuteExamineLine(const std::string& line) {
  const auto words = Words(line);
  if (words.size() == 1 && words[0] == ".") {
    mode_ = Mode::Ready;
    Reply(std::string(kCrLf) + Prompt());
    return;
  }
  if (words.size() == 1) {
    const auto value = ParseHex(words[0]);
    if (!value || *value > 0xFF) return Reply(std::string(kCrLf) + "?");
    if (!WriteTarget(examined_, static_cast<std::uint8_t>(*value))) return;
  }
  ++examined_;
  ShowExamined();
}

// S-records back to back, each delimited by its own length field.
void Monitor::TakeRecord(char c) {
  if (record_.empty() && c != 'S') {
    // The end of the "load" line itself is no stray.
    const bool beforeFirstRecord = load_.types.empty() && (c == '\r' || c == '\n');
    if (!beforeFirstRecord) ++load_.strayCharacters;
    return;
  }
  record_ += c;
  if (record_.size() < 4) return;
  const auto count = ParseHex(std::string_view(record_).substr(2, 2));
  if (!count) {
    ++load_.badChecksums;
    record_.clear();
    return;
  }
  if (record_.size() == 4 + 2 * static_cast<std::size_t>(*count)) EndRecord();
}

void Monitor::EndRecord() {
  const std::string record = std::exchange(record_, {});
  load_.types.push_back(record.substr(0, 2));
  std::vector<std::uint8_t> bytes;  // count, address, data, checksum
  unsigned sum = 0;
  for (std::size_t at = 2; at + 1 < record.size(); at += 2) {
    const auto byte = ParseHex(std::string_view(record).substr(at, 2));
    if (!byte) {
      ++load_.badChecksums;
      return;
    }
    bytes.push_back(static_cast<std::uint8_t>(*byte));
    sum += *byte;
  }
  if ((sum & 0xFF) != 0xFF) {
    ++load_.badChecksums;
    return;
  }
  ++load_.records;
  const char type = record[1];
  const std::size_t addressSize = type == '1' || type == '9'   ? 2
                                  : type == '2' || type == '8' ? 3
                                  : type == '3' || type == '7' ? 4
                                                               : 2;
  if (type >= '7' && type <= '9') {
    load_.ended = true;
    mode_ = Mode::Ready;
    Reply(std::string(kCrLf) + Prompt());
    return;
  }
  if (type < '1' || type > '3' || bytes.size() < 2 + addressSize) return;
  if (!erased_) ++load_.beforeErase;
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < addressSize; ++i) address = (address << 8) | bytes[1 + i];
  bool outside = false;
  const std::uint8_t garble = load_.records == config_.wrongRecord ? 0x01 : 0x00;
  for (std::size_t i = 1 + addressSize; i + 1 < bytes.size(); ++i) {
    outside |= !ProgramEeprom(address++, static_cast<std::uint8_t>(bytes[i] ^ garble));
  }
  if (outside) ++load_.outsideEeprom;
}

// ---- the target, through the chip's background debug access ----

std::optional<std::uint8_t> Monitor::ReadTarget(std::uint16_t address) {
  try {
    return board_.Mcu().DebugRead(address);
  } catch (const ModelStop& stop) {
    ModelStopped(stop.what());
    return std::nullopt;
  }
}

bool Monitor::WriteTarget(std::uint16_t address, std::uint8_t value) {
  try {
    board_.Mcu().DebugWrite(address, value);
    return true;
  } catch (const ModelStop& stop) {
    ModelStopped(stop.what());
    return false;
  }
}

// What the model does not know ends the command with its reason, and the
// examine it was in.
void Monitor::ModelStopped(const std::string& why) {
  mode_ = Mode::Ready;
  const std::string crlf(kCrLf);
  Reply(crlf + "model stopped: " + why + crlf + Prompt());
}

// A bulk erase as the pod makes it: EEPROM protection lifted first (EEPROT),
// then ERASE and EELAT, a write to the array, and EEPGM.
bool Monitor::EraseEeprom() {
  const std::optional<std::uint8_t> protection = ReadTarget(kEeprot);
  if (!protection || (*protection & kEeprotBlocks) != 0) return false;
  for (const auto& [address, value] : {std::pair<std::uint16_t, std::uint8_t>{kEeprog, kErase | kEelat},
                                       {kEepromBase, 0xFF},
                                       {kEeprog, kErase | kEelat | kEepgm},
                                       {kEeprog, kErase | kEelat},
                                       {kEeprog, 0}}) {
    if (!WriteTarget(address, value)) return false;
  }
  erased_ = true;
  return true;
}

// Programs one byte with EELAT and EEPGM; false outside the EEPROM.
bool Monitor::ProgramEeprom(std::uint32_t address, std::uint8_t value) {
  if (address < kEepromBase || address >= kEepromBase + kEepromSize) return false;
  const auto cell = static_cast<std::uint16_t>(address);
  for (const auto& [at, byte] : {std::pair<std::uint16_t, std::uint8_t>{kEeprog, kEelat},
                                 {cell, value},
                                 {kEeprog, kEelat | kEepgm},
                                 {kEeprog, kEelat},
                                 {kEeprog, 0}}) {
    if (!WriteTarget(at, byte)) return false;
  }
  return true;
}

}  // namespace brenmoor::sim
