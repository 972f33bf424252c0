#include "boardtest/interconnect.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>

#include "link/commands.h"
#include "link/waitfor.h"

namespace brenmoor::boardtest {
namespace {

namespace cmd = link::cmd;

constexpr StepStatus kStatus = {"Interconnect->", "Interconnect -> Unknow", "Interconnect-> Okay",
                                "Interconnect-> Failed"};
constexpr std::string_view kErrorLog = "Error on Interconnect: ";

// Port E as F/G's set-up leaves it: lines 0 and 1 high, line 3 (the extra
// line) the one that takes the patterns.
constexpr std::string_view kPortEData = "08";
constexpr std::uint8_t kPortERest = 0x03;

// The wires' codes in the pairs' order (T/J, AD/H, A/B, C/D, F/G and its
// extra line). Each port's codes agree on some neighbouring bits, so that its
// byte stays as it was from one pattern to the next and needs no write: an
// eight-line port's twice, port G's three times, port E's line changes once.
constexpr std::uint16_t kCodes[] = {0x1E, 0xD1, 0xE1, 0xC6, 0xC9, 0xF0, 0x2E, 0x17, 0x96, 0x99, 0x87, 0x69, 0x66,
                                    0xE8, 0x78, 0x8E, 0x47, 0xCC, 0xB8, 0x33, 0x4B, 0xB4, 0x8B, 0x74, 0x93, 0x6C,
                                    0xE2, 0x8D, 0x72, 0x1D, 0x63, 0x71, 0x3C, 0xD8, 0xE4, 0x27, 0x1B, 0xC3, 0x0F};

std::vector<InterconnectWire> MakeWires() {
  std::vector<InterconnectWire> wires;
  for (const PortPair& pair : PortPairs()) {
    for (int bit = 0; bit < pair.bits; ++bit) {
      wires.push_back({&pair, bit, false, pair.pins[static_cast<std::size_t>(bit)], 0});
    }
    if (pair.extraCheck) {
      wires.push_back(
          {&pair, std::countr_zero(static_cast<unsigned>(pair.extraCheck->expected)), true, pair.extraCheck->pins, 0});
    }
  }
  for (std::size_t i = 0; i < wires.size(); ++i) wires[i].code = kCodes[i];
  return wires;
}

const std::vector<InterconnectWire>& Wires() {
  static const std::vector<InterconnectWire> wires = MakeWires();
  return wires;
}

int LevelIn(const InterconnectWire& wire, int pattern) { return (GoodWord(wire) >> pattern) & 1; }

std::size_t PairIndex(const PortPair& pair) { return static_cast<std::size_t>(StatusLine(pair) - 1); }

// What a good board's input port of `pair` reads in `pattern`.
std::uint8_t ExpectedRead(const PortPair& pair, int pattern) {
  unsigned byte = 0;
  for (const InterconnectWire& wire : Wires()) {
    if (wire.pair == &pair) byte |= static_cast<unsigned>(LevelIn(wire, pattern)) << static_cast<unsigned>(wire.bit);
  }
  return static_cast<std::uint8_t>(byte);
}

// An output port's write in `pattern`: each wire it drives at its level.
struct PortWrite {
  std::string address;
  std::uint8_t value;
};

std::vector<PortWrite> WritesOf(int pattern) {
  std::vector<PortWrite> writes;
  for (const PortPair& pair : PortPairs()) writes.push_back({std::string(pair.writeAddress), 0});
  writes.push_back({std::string(kPortEData), kPortERest});
  for (const InterconnectWire& wire : Wires()) {
    PortWrite& write = wire.extra ? writes.back() : writes[PairIndex(*wire.pair)];
    // The extra line is port E line 3; the pairs' bits are the same on both ports.
    const int bit = wire.extra ? 3 : wire.bit;
    write.value = static_cast<std::uint8_t>(write.value | (LevelIn(wire, pattern) << bit));
  }
  return writes;
}

bool SetUpByItsTest(const PortPair& pair, const RunOutcome& outcome) {
  return std::any_of(outcome.pairs.begin(), outcome.pairs.end(),
                     [&pair](const PairOutcome& ran) { return ran.name == pair.name && ran.finished; });
}

// The set-up writes of the pairs whose test did not run (a pair that ran
// left its directions set), but those of a port's data, which the patterns
// write.
std::vector<MemoryWrite> Setup(const RunOutcome& outcome) {
  std::vector<MemoryWrite> setup;
  for (const PortPair& pair : PortPairs()) {
    if (SetUpByItsTest(pair, outcome)) continue;
    for (const MemoryWrite& write : pair.setup) {
      if (write.address != pair.writeAddress && write.address != kPortEData) setup.push_back(write);
    }
  }
  return setup;
}

// An address as the step spells it: without a leading zero ("mm 1", not
// "mm 01"), a character less to type and for the pod to echo.
std::string Short(std::string_view address) {
  return std::string(address.size() > 1 && address.front() == '0' ? address.substr(1) : address);
}

unsigned AddressValue(std::string_view address) {
  return static_cast<unsigned>(std::stoul(std::string(address), nullptr, 16));
}

// The pair whose input port is the byte after its output port (A/B): its
// output is written last, typed into the examine of its own address, which
// then shows the input port.
const PortPair& WrittenThrough() {
  static const PortPair& pair = *std::find_if(PortPairs().begin(), PortPairs().end(), [](const PortPair& p) {
    return AddressValue(p.examineAddress) == AddressValue(p.writeAddress) + 1;
  });
  return pair;
}

// What the pod shows before an examined byte: "0000 ".
std::string EchoHead(std::string_view address) {
  const std::string echo = cmd::ExamineEcho(address, 0);
  return echo.substr(0, echo.size() - 2);
}

// The pair's input port as the pod shows it, once asked to.
PortRead AwaitRead(const PortPair& pair, int pattern, RunState& run) {
  const std::uint8_t expected = ExpectedRead(pair, pattern);
  const std::string address = Short(pair.examineAddress);
  std::string seen;
  const bool echoed = link::waitfor(run.link, cmd::ExamineEcho(address, expected), run.clock, seen) == link::kSeen;
  return {expected, echoed ? std::optional(expected) : cmd::ReadExamineEcho(address, seen)};
}

PortRead ExaminePort(const PortPair& pair, int pattern, RunState& run) {
  run.Send(cmd::MemoryExamine(Short(pair.examineAddress)));
  const PortRead read = AwaitRead(pair, pattern, run);
  run.Send(cmd::kEndExamine);
  run.Await(cmd::kStoppedPrompt);
  return read;
}

// Writes `value` to the pair's output port in the examine of it, which then
// shows the input port: fewer characters than a write and an examine.
// `written`: whether the examine came, and with it the write.
PortRead WriteThrough(const PortPair& pair, std::uint8_t value, int pattern, RunState& run, bool& written) {
  const std::string address = Short(pair.writeAddress);
  run.Send(cmd::MemoryExamine(address));
  written = run.Await(EchoHead(address)) == link::kSeen;
  PortRead read{ExpectedRead(pair, pattern), std::nullopt};
  if (written) {
    run.Send(cmd::BareHex(value));
    read = AwaitRead(pair, pattern, run);
  }
  run.Send(cmd::kEndExamine);
  run.Await(cmd::kStoppedPrompt);
  return read;
}

std::string PairTitleOf(const PortPair& pair) {
  const std::string_view title = pair.unknownText.substr(0, pair.unknownText.find(" ->"));
  return std::string(title);
}

// Marks both pins of each wire at fault and says which in the log.
void ReportFaults(RunState& run, InterconnectOutcome& found) {
  const auto words = WordsRead(found);
  for (const std::size_t at : WiresAtFault(words)) {
    const InterconnectWire& wire = Wires()[at];
    for (const int pin : {wire.pins.first, wire.pins.second}) {
      run.view.MarkPin(pin);
      if (std::find(found.pinsMarked.begin(), found.pinsMarked.end(), pin) == found.pinsMarked.end()) {
        found.pinsMarked.push_back(pin);
      }
    }
    run.view.AppendLog(std::string(kErrorLog) + WireName(wire) +
                       (!words[at]                     ? " not read"
                        : *words[at] == GoodWord(wire) ? " reads right, but another wire reads its code"
                                                       : " reads wrong"));
    found.errors = 1;
  }
}

}  // namespace

std::span<const InterconnectWire> InterconnectWires() { return Wires(); }

std::string WireName(const InterconnectWire& wire) {
  return PairTitleOf(*wire.pair) + (wire.extra ? " extra line" : " line " + std::to_string(wire.bit)) + " (pins " +
         std::to_string(wire.pins.first) + "-" + std::to_string(wire.pins.second) + ")";
}

std::uint16_t GoodWord(const InterconnectWire& wire) { return wire.code; }

std::vector<std::optional<std::uint16_t>> WordsRead(const InterconnectOutcome& found) {
  std::vector<std::optional<std::uint16_t>> words;
  for (const InterconnectWire& wire : Wires()) {
    std::optional<std::uint16_t> word = 0;
    for (int pattern = 0; pattern < kInterconnectPatterns; ++pattern) {
      const auto p = static_cast<std::size_t>(pattern);
      const std::optional<std::uint8_t> read =
          p < found.patterns.size() ? found.patterns[p][PairIndex(*wire.pair)].read : std::nullopt;
      if (!read) {
        word.reset();
        break;
      }
      word = static_cast<std::uint16_t>(*word | (((*read >> wire.bit) & 1U) << static_cast<unsigned>(pattern)));
    }
    words.push_back(word);
  }
  return words;
}

std::vector<std::size_t> WiresAtFault(std::span<const std::optional<std::uint16_t>> words) {
  std::vector<bool> atFault(Wires().size(), false);
  for (std::size_t i = 0; i < Wires().size(); ++i) {
    if (words[i] == GoodWord(Wires()[i])) continue;
    atFault[i] = true;
    for (std::size_t j = 0; j < Wires().size(); ++j) {
      if (words[i] == GoodWord(Wires()[j])) atFault[j] = true;
    }
  }
  std::vector<std::size_t> wires;
  for (std::size_t i = 0; i < atFault.size(); ++i) {
    if (atFault[i]) wires.push_back(i);
  }
  return wires;
}

const StepStatus& InterconnectStatus() { return kStatus; }

int InterconnectStatusLine() { return static_cast<int>(PortPairs().size()) + 1; }

std::int16_t InterconnectSteps() { return kInterconnectPatterns; }

PairResult InterconnectTest(RunState& run) {
  InterconnectOutcome& found = run.outcome.interconnect.emplace();
  const auto start = std::chrono::steady_clock::now();
  const auto timed = [&found, start](RunEnd end) {
    found.duration = std::chrono::steady_clock::now() - start;
    return PairResult{end, found.errors};
  };
  for (const MemoryWrite& write : Setup(run.outcome)) {
    run.Send(cmd::MemoryWrite(write.address, write.value));
    if (run.Await(cmd::kStoppedPrompt) != link::kSeen) return timed(ConnectionProblem(run));
  }
  const PortPair& through = WrittenThrough();
  const std::size_t throughPort = PairIndex(through);
  std::vector<std::optional<std::uint8_t>> held(WritesOf(0).size());  // each output port's byte, once known
  for (int pattern = 0; pattern < kInterconnectPatterns; ++pattern) {
    const std::vector<PortWrite> writes = WritesOf(pattern);
    for (std::size_t port = 0; port < writes.size(); ++port) {
      if (port == throughPort || held[port] == writes[port].value) continue;
      run.Send(cmd::MemoryWrite(Short(writes[port].address), cmd::BareHex(writes[port].value)));
      run.Await(cmd::kStoppedPrompt);
      held[port] = writes[port].value;
    }
    // The write through an examine is the last write, its read the first read.
    auto& reads = found.patterns.emplace_back(PortPairs().size());
    const std::uint8_t last = writes[throughPort].value;
    if (held[throughPort] == last) {
      reads[throughPort] = ExaminePort(through, pattern, run);
    } else {
      bool written = false;
      reads[throughPort] = WriteThrough(through, last, pattern, run, written);
      held[throughPort] = written ? std::optional(last) : std::nullopt;
    }
    for (const PortPair& pair : PortPairs()) {
      if (&pair != &through) reads[PairIndex(pair)] = ExaminePort(pair, pattern, run);
    }
    run.AdvanceProgress();
  }
  ReportFaults(run, found);
  run.view.SetPairStatus(InterconnectStatusLine(),
                         std::string(found.errors == 0 ? kStatus.okayText : kStatus.failedText));
  found.finished = true;
  return timed(RunEnd::Finished);
}

}  // namespace brenmoor::boardtest
