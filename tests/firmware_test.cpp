// Our demonstration program and boot loader, run from the committed S-record
// file on the model of the chip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <set>

#include "link/line_settings.h"
#include "sim/board.h"
#include "sim/chip/board_watch.h"
#include "sim/chip/chip.h"
#include "support/demo_file.h"
#include "support/eeprom_image.h"
#include "support/station.h"

namespace brenmoor {
namespace {

using sim::Board;
using sim::Chip;
using sim::EepromImage;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr double kCharacterSeconds = double{link::kBitsPerCharacter} / 9615;  // one character at SCI0's speed
const std::string kBanner = "\r\nMC68HC812A4 demo - test board passed\r\n";

EepromImage CommittedImage() { return testsupport::EepromFromSRecords(testsupport::DemoFile()); }

// The committed image with the first `from` replaced by `to`: the firmware
// without one of its lines, to show what the line is for.
EepromImage Patched(std::vector<std::uint8_t> from, std::vector<std::uint8_t> to) {
  EepromImage image = CommittedImage();
  const auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
  EXPECT_NE(at, image.end()) << "no such code in the firmware";
  if (at != image.end()) std::copy(to.begin(), to.end(), at);
  return image;
}

double Seconds(std::uint64_t cycles) { return Chip::SecondsAt(cycles); }

// Runs until the board has sent `count` bytes in all, at most `limit` seconds more.
void RunUntilSent(Chip& chip, std::size_t count, double limit) {
  const double end = chip.Seconds() + limit;
  while (chip.Sci0Sent().size() < count && chip.Seconds() < end && !chip.Stopped())
    chip.RunUntilSeconds(std::min(end, chip.Seconds() + 0.001));
}

// Length (high byte first), the program and its sum, as the loader takes them.
std::string Frame(const std::vector<std::uint8_t>& program, int sumError = 0) {
  std::string frame{static_cast<char>(program.size() >> 8), static_cast<char>(program.size() & 0xFF)};
  unsigned sum = 0;
  for (const std::uint8_t byte : program) {
    frame += static_cast<char>(byte);
    sum += byte;
  }
  return frame + static_cast<char>((sum + static_cast<unsigned>(sumError)) & 0xFF);
}

// A host's load: 'B', and once the board answered '>', `frame`. Returns the
// board's answer to the frame (0 for none within 3 s).
char Load(Chip& chip, const std::string& frame) {
  const std::size_t before = chip.Sci0Sent().size();
  chip.SendToSci0("B");
  RunUntilSent(chip, before + 1, 0.1);
  EXPECT_EQ(chip.Sci0Text().substr(before), ">");
  chip.SendToSci0(frame);
  RunUntilSent(chip, before + 2, 3.0);
  return chip.Sci0Sent().size() > before + 1 ? static_cast<char>(chip.Sci0Sent()[before + 1].value) : '\0';
}

// Port A's changes once it drives its LEDs, from the first pattern on.
std::vector<Chip::PortChange> LightShow(const Chip& chip) {
  std::vector<Chip::PortChange> show;
  for (const Chip::PortChange& change : chip.PortAChanges())
    if (change.driven == 0xFF) show.push_back(change);
  if (!show.empty()) show.erase(show.begin());  // DDRA set: all dark before the first pattern
  return show;
}

// One test board left to itself for a pass of the show and more, shared by
// the tests that only watch.
const Chip& LeftToItself() {
  static const Chip& chip = []() -> const Chip& {
    static Board board(CommittedImage());
    board.Mcu().RunUntilSeconds(14);
    return board.Mcu();
  }();
  return chip;
}

TEST(Firmware, BootsIntoItsBannerAt9600BaudAndTheCopNeverResetsIt) {
  const Chip& chip = LeftToItself();
  ASSERT_FALSE(chip.Stopped()) << *chip.Stopped();
  EXPECT_EQ(chip.CopResets(), 0);
  const std::string text = chip.Sci0Text();
  EXPECT_THAT(text, StartsWith(kBanner));
  EXPECT_THAT(text, HasSubstr("send 'B' within 0.5 s of reset"));
  const auto& sent = chip.Sci0Sent();
  const double baud = 10.0 * static_cast<double>(sent.size() - 1) / Seconds(sent.back().endCycle - sent[0].endCycle);
  EXPECT_NEAR(baud, 9600, 9600 * 0.01);
}

TEST(Firmware, PlaysALightShowOfDistinctPatternsAtVisibleRatesAgainAndAgain) {
  const std::vector<Chip::PortChange> show = LightShow(LeftToItself());
  ASSERT_GT(show.size(), 120u);
  std::set<std::uint8_t> patterns;
  for (const auto& change : show) patterns.insert(change.levels);
  EXPECT_GE(patterns.size(), 20u);
  EXPECT_EQ(patterns.count(0xFF), 0u) << "all eight never light at once";
  for (std::size_t i = 1; i < show.size(); ++i) {
    const double step = Seconds(show[i].cycle - show[i - 1].cycle);
    EXPECT_GE(step, 0.039) << "change " << i;
    EXPECT_LE(step, 1.0) << "change " << i;
  }
  EXPECT_NEAR(Seconds(show[1].cycle - show[0].cycle), 0.080, 0.0001) << "8 ticks of 10 ms";

  std::size_t period = 10;  // the first shift at which the patterns repeat
  auto repeatsAt = [&show](std::size_t p) {
    for (std::size_t i = 0; i + p < show.size(); ++i)
      if (show[i].levels != show[i + p].levels) return false;
    return true;
  };
  while (period < show.size() - 10 && !repeatsAt(period)) ++period;
  ASSERT_LT(period, show.size() - 10) << "no repetition";
  const double pass = Seconds(show[period].cycle - show[0].cycle);
  EXPECT_NEAR(pass, 11.0, 0.1);
  for (std::size_t i = 0; i + period < show.size(); ++i)
    EXPECT_NEAR(Seconds(show[i + period].cycle - show[i].cycle), pass, 1e-6) << "change " << i;
}

TEST(Firmware, TheButtonOnPortTLine0HoldsTheShow) {
  Board board(CommittedImage());
  Chip& chip = board.Mcu();
  chip.RunUntilSeconds(2);
  board.PressButton(true);
  const std::size_t held = chip.PortAChanges().size();
  chip.RunUntilSeconds(3.5);
  EXPECT_EQ(chip.PortAChanges().size(), held);
  board.PressButton(false);
  chip.RunUntilSeconds(3.7);
  EXPECT_GT(chip.PortAChanges().size(), held);
}

// Without its pull-ups port T line 0 reads low, as a button held down: the
// show would stick on its first step.
TEST(Firmware, WithoutThePullUpsTheShowWouldStick) {
  Chip chip(Patched({0x1C, 0x00, 0x8D, 0x20}, {0xA7, 0xA7, 0xA7, 0xA7}));  // bset TMSK2,#PUPT: nop
  chip.RunUntilSeconds(3);
  ASSERT_FALSE(chip.Stopped()) << *chip.Stopped();
  EXPECT_EQ(LightShow(chip).size(), 1u);
}

// The COP is on after reset at 2^13 E cycles (1.024 ms): the firmware's
// second instruction turns it off for good.
TEST(Firmware, WithoutTurningTheCopOffTheBoardWouldResetEveryMillisecond) {
  EepromImage image = Patched({0x79, 0x00, 0x16}, {0xA7, 0xA7, 0xA7});  // clr COPCTL: nop
  image[0xFFA] = 0xF0;  // the COP's reset vector, erased in our image, to the loader
  image[0xFFB] = 0x00;
  Chip chip(image);
  chip.RunUntilSeconds(0.010);
  EXPECT_EQ(chip.CopResets(), 9);
  EXPECT_TRUE(chip.Sci0Sent().empty());
}

TEST(BootLoader, ListensForHalfASecondAfterReset) {
  struct Case {
    double sendAt;
    bool answered;
  } cases[] = {{0.01, true}, {0.49, true}, {0.51, false}};
  for (const Case& c : cases) {
    Chip chip(CommittedImage());
    chip.RunUntilSeconds(c.sendAt);
    chip.SendToSci0("B");
    chip.RunUntilSeconds(c.sendAt + 0.05);
    EXPECT_EQ(chip.Sci0Text().starts_with(">"), c.answered) << "'B' at " << c.sendAt << " s";
  }
  const auto& sent = LeftToItself().Sci0Sent();
  EXPECT_NEAR(Seconds(sent[0].endCycle) - kCharacterSeconds, 0.5, 0.001) << "the banner after the window";

  Chip noisy(CommittedImage());
  noisy.SendToSci0(std::string(700, 'x'));  // a line full of noise: 0.73 s of it
  noisy.RunUntilSeconds(0.6);
  ASSERT_FALSE(noisy.Sci0Sent().empty());
  EXPECT_NEAR(Seconds(noisy.Sci0Sent()[0].endCycle) - kCharacterSeconds, 0.5, 0.005) << "noise does not stretch it";
}

TEST(BootLoader, LoadsAProgramAndRunsItFrom0800) {
  const std::vector<std::uint8_t> program = {
      0x7F, 0x09, 0x00,                    // sts $0900
      0x18, 0x0C, 0x00, 0x16, 0x09, 0x02,  // movb COPCTL,$0902
      0x18, 0x0C, 0x00, 0x8D, 0x09, 0x03,  // movb TMSK2,$0903
      0x18, 0x0C, 0x00, 0xC3, 0x09, 0x04,  // movb SC0CR2,$0904
      0x18, 0x0B, 0xFF, 0x00, 0x02,        // movb #$FF,DDRA
      0x18, 0x0B, 0x5A, 0x00, 0x00,        // movb #$5A,PORTA
      0x1F, 0x00, 0xC4, 0x80, 0xFB,        // brclr SC0SR1,#TDRE,*
      0x18, 0x0B, 'K',  0x00, 0xC7,        // movb #'K',SC0DRL
      0x20, 0xFE,                          // bra *
  };
  Chip chip(CommittedImage());
  chip.RunUntilSeconds(0.1);
  EXPECT_EQ(Load(chip, Frame(program)), '+');
  chip.RunUntilSeconds(chip.Seconds() + 2);
  ASSERT_FALSE(chip.Stopped()) << *chip.Stopped();
  EXPECT_EQ(chip.Sci0Text(), ">+K") << "the program, and no demo";
  EXPECT_EQ(chip.PortAChanges().back().levels, 0x5A);
  EXPECT_EQ(chip.Ram(0x0900) << 8 | chip.Ram(0x0901), 0x0C00) << "SP on entry";
  EXPECT_EQ(chip.Ram(0x0902), 0x00) << "the COP off";
  EXPECT_EQ(chip.Ram(0x0903), 0x20) << "port T's pull-ups on";
  EXPECT_EQ(chip.Ram(0x0904), 0x0C) << "SCI0's transmitter and receiver on";
  EXPECT_NE(chip.Registers().ccr & sim::Cpu12::kI, 0) << "interrupts masked";
  EXPECT_EQ(chip.Registers().pc, 0x0800 + program.size() - 2);
  EXPECT_EQ(chip.CopResets(), 0);
}

TEST(BootLoader, TheLargestProgramArrivesIntact) {
  std::vector<std::uint8_t> program = {0x20, 0xFE};  // bra *
  while (program.size() < 1018) program.push_back(static_cast<std::uint8_t>(program.size() * 37 + 11));
  Chip chip(CommittedImage());
  chip.RunUntilSeconds(0.1);
  EXPECT_EQ(Load(chip, Frame(program)), '+');
  chip.RunUntilSeconds(chip.Seconds() + 0.5);
  ASSERT_FALSE(chip.Stopped()) << *chip.Stopped();
  std::size_t intact = 0;
  while (intact < program.size() && chip.Ram(static_cast<std::uint16_t>(0x0800 + intact)) == program[intact]) ++intact;
  EXPECT_EQ(intact, program.size());
}

TEST(BootLoader, RefusesWhatItCannotRunAndGoesOnToTheDemo) {
  const std::vector<std::uint8_t> program = {0x20, 0xFE};
  struct Case {
    const char* name;
    std::string frame;
  } cases[] = {
      {"a bad sum", Frame(program, 1)},
      {"a length of 0", std::string("\x00\x00", 2)},
      {"a length of 1019", "\x03\xFB"},
      {"a length of 1024", std::string("\x04\x00", 2)},
  };
  for (const Case& c : cases) {
    Chip chip(CommittedImage());
    chip.RunUntilSeconds(0.1);
    EXPECT_EQ(Load(chip, c.frame), '-') << c.name;
    const double refused = Seconds(chip.Sci0Sent()[1].endCycle);
    EXPECT_LT(refused - chip.Seconds(), 0.003) << c.name << ": at once";
    chip.RunUntilSeconds(refused + 1.0);
    ASSERT_FALSE(chip.Stopped()) << c.name << ": " << *chip.Stopped();
    EXPECT_THAT(chip.Sci0Text(), StartsWith(">-" + kBanner)) << c.name;
    EXPECT_NEAR(Seconds(chip.Sci0Sent()[2].endCycle) - refused, 0.5, 0.005) << c.name << ": listens again first";
    EXPECT_FALSE(LightShow(chip).empty()) << c.name;
  }
}

TEST(BootLoader, AHostThatStopsMidTransferLeavesTheBoardInTheDemo) {
  const std::string frame = Frame({0x20, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  struct Case {
    const char* name;
    std::string sent;  // after 'B'
  } cases[] = {
      {"a stray 'B' alone", ""},
      {"half the length", frame.substr(0, 1)},
      {"part of the program", frame.substr(0, 5)},
      {"all but the sum", frame.substr(0, frame.size() - 1)},
  };
  for (const Case& c : cases) {
    Chip chip(CommittedImage());
    chip.RunUntilSeconds(0.1);
    chip.SendToSci0("B");
    RunUntilSent(chip, 1, 0.1);
    const double hostEnd = chip.Seconds() + static_cast<double>(c.sent.size()) * link::kBitsPerCharacter / 9600;
    chip.SendToSci0(c.sent);
    chip.RunUntilSeconds(hostEnd + 3);
    ASSERT_FALSE(chip.Stopped()) << c.name << ": " << *chip.Stopped();
    EXPECT_THAT(chip.Sci0Text(), StartsWith(">" + kBanner)) << c.name;
    const double quiet = Seconds(chip.Sci0Sent()[1].endCycle) - kCharacterSeconds - hostEnd;
    EXPECT_GT(quiet, 0.95) << c.name;
    EXPECT_LT(quiet, 1.05) << c.name;
    EXPECT_FALSE(LightShow(chip).empty()) << c.name;
  }
}

TEST(Chip, StopsOnWhatItDoesNotModelNamingItAndTheAddress) {
  struct Case {
    std::vector<std::uint8_t> code;  // at $F000, where reset leads
    const char* message;
  } cases[] = {
      {{0x00}, "unknown opcode $00 at $F000"},
      {{0xA7, 0x3F}, "unknown opcode $3F at $F001"},
      {{0x18, 0xFF}, "unknown opcode $18 $FF at $F000"},
      {{0xB6, 0x00, 0x0C}, "read of register $0C PUCR (not modelled), by the instruction at $F000"},
      {{0x18, 0x0B, 0x01, 0x00, 0x0E}, "write of $01 to register $0E (not modelled), by the instruction at $F000"},
      {{0x7A, 0xF0, 0x10}, "write to the EEPROM at $F010 (not modelled), by the instruction at $F000"},
      {{0x18, 0x0B, 0x20, 0x00, 0xC3}, "SCI0 interrupts, wake-up or break (SC0CR2 $20), by the instruction at $F000"},
  };
  for (const Case& c : cases) {
    EepromImage image;
    image.fill(0xFF);
    std::copy(c.code.begin(), c.code.end(), image.begin());
    image[0xFFE] = 0xF0;
    image[0xFFF] = 0x00;
    Chip chip(image);
    chip.RunUntilSeconds(0.001);
    ASSERT_TRUE(chip.Stopped()) << c.message;
    EXPECT_EQ(*chip.Stopped(), c.message);
  }
}

// The board's faults are on its wires, where the firmware's LEDs see them
// as the pod's tests do: each pattern of the show as a good board shows it,
// changed at the faulty lines.
TEST(Firmware, AFaultOfTheBoardShowsInTheLights) {
  struct Case {
    const char* name;
    sim::BoardFaults faults;
    std::uint8_t (*seen)(std::uint8_t good);
  } cases[] = {
      {"port A line 2 stuck at 1", {.stuck = {{54, 1}}}, [](std::uint8_t v) { return std::uint8_t(v | 0x04); }},
      {"port A line 7 stuck at 0", {.stuck = {{59, 0}}}, [](std::uint8_t v) { return std::uint8_t(v & ~0x80); }},
      {"port B line 2 stuck at 1, looped to A2",
       {.stuck = {{62, 1}}},
       [](std::uint8_t v) { return std::uint8_t(v | 0x04); }},
      {"port A lines 0 and 1 shorted",
       {.shorts = {{52, 53}}},
       [](std::uint8_t v) { return std::uint8_t((v & 0x01) && (v & 0x02) ? v : v & ~0x03); }},
      {"port A lines 0 and 1 shorted, the higher winning",
       {.shorts = {{52, 53, sim::ShortResolution::HigherWins}}},
       [](std::uint8_t v) { return std::uint8_t((v & 0x03) != 0 ? v | 0x03 : v); }},
      {"port A lines 0 and 1 shorted, line 1's driver winning",
       {.shorts = {{53, 52, sim::ShortResolution::FirstWins}}},
       [](std::uint8_t v) { return std::uint8_t((v & ~0x01) | ((v >> 1) & 0x01)); }},
      {"port A line 3 cut off, at 1", {.open = {{55, 1}}}, [](std::uint8_t v) { return std::uint8_t(v | 0x08); }},
  };
  // Port A's patterns once all eight lines drive, a repeat of the one before dropped.
  auto patterns = [](const Chip& chip, std::uint8_t (*seen)(std::uint8_t)) {
    std::vector<std::uint8_t> shown;
    for (const Chip::PortChange& change : chip.PortAChanges()) {
      const std::uint8_t levels = seen(change.levels);
      if (change.driven == 0xFF && (shown.empty() || shown.back() != levels)) shown.push_back(levels);
    }
    return shown;
  };
  const Chip& good = LeftToItself();
  for (const Case& c : cases) {
    Board board(CommittedImage(), c.faults);
    board.Mcu().RunUntilSeconds(14);
    ASSERT_FALSE(board.Mcu().Stopped()) << c.name << ": " << *board.Mcu().Stopped();
    const auto expected = patterns(good, c.seen);
    ASSERT_GT(expected.size(), 100u) << c.name;
    EXPECT_EQ(patterns(board.Mcu(), [](std::uint8_t v) { return v; }), expected) << c.name;
  }
}

// The pod's debug access reads and writes as the pod does, and leaves the
// running firmware alone: reading SCI0's status and data registers starts no
// clearing sequence, so the banner goes out as without it.
TEST(Chip, TheDebugAccessLeavesTheCpuAlone) {
  Board looked(CommittedImage());
  Board left(CommittedImage());
  for (double at = 0.4; at < 1.2; at += 0.0005) {
    looked.Mcu().RunUntilSeconds(at);
    for (const std::uint16_t address : {0xC4, 0xC7, 0x00, 0xAE}) looked.Mcu().DebugRead(address);
  }
  left.Mcu().RunUntilSeconds(1.2);
  ASSERT_FALSE(looked.Mcu().Stopped()) << *looked.Mcu().Stopped();
  EXPECT_THAT(looked.Mcu().Sci0Text(), StartsWith(kBanner));
  EXPECT_EQ(looked.Mcu().Sci0Sent(), left.Mcu().Sci0Sent());
  EXPECT_EQ(looked.Mcu().PortAChanges(), left.Mcu().PortAChanges());

  // The pod's writes reach the same registers and pins as the CPU's.
  Board board;
  board.Mcu().Halt();
  board.Mcu().DebugWrite(0x02, 0xFF);  // DDRA
  board.Mcu().DebugWrite(0x00, 0xA5);  // PORTA
  EXPECT_EQ(board.Mcu().DebugRead(0x01), 0xA5) << "port B, looped to port A";
  EXPECT_EQ(board.Mcu().PortAChanges().back().levels, 0xA5);

  try {
    board.Mcu().DebugRead(0x0C);
    ADD_FAILURE() << "an unmodelled register read";
  } catch (const sim::ModelStop& stop) {
    EXPECT_STREQ(stop.what(), "read of register $0C PUCR (not modelled), by the pod's debug access");
  }
  ASSERT_TRUE(board.Mcu().Stopped());
  EXPECT_EQ(*board.Mcu().Stopped(), "read of register $0C PUCR (not modelled), by the pod's debug access");
}

// Through the real link on a pseudo-terminal: the download leaves the pod's
// own board with what runs as the committed file does.
TEST(DownloadedFirmware, RunsTheSameWayAsTheImage) {
  testsupport::Station station({}, {true, false, false});
  station.WriteDemoFile(testsupport::DemoFile());
  ASSERT_EQ(station.Run().end, boardtest::RunEnd::Finished);
  const std::vector<sim::WatchedEvent> loaded = station.pod.RunTarget(3);
  Board committed(CommittedImage());
  const std::vector<sim::WatchedEvent> expected = sim::WatchBoard(committed.Mcu(), 3);
  ASSERT_FALSE(loaded.empty());
  EXPECT_THAT(loaded.back().text, Not(HasSubstr("stopped")));
  EXPECT_GE(std::count_if(loaded.begin(), loaded.end(), [](const auto& e) { return e.text.starts_with("port A"); }),
            20);
  EXPECT_EQ(loaded, expected);
  // The pod takes the board back as from a running one.
  EXPECT_EQ(station.Run().end, boardtest::RunEnd::Finished);
}

// podsim --show-demo: after a run loads the demo (with only Load Demo ticked,
// so no pair test judges the board), the board's first seconds on the
// terminal.
std::string ShownByPodsim(const QStringList& faults) {
  QProcess podsim;
  podsim.start(PODSIM, QStringList{"--show-demo=1.2"} + faults);
  EXPECT_TRUE(podsim.waitForReadyRead(10000));
  const std::string device = podsim.readLine().trimmed().toStdString();
  {
    link::PodLink line(device);
    QTemporaryDir folder;
    std::ofstream(boardtest::DemoFilePath(folder.path().toStdString()), std::ios::binary) << testsupport::DemoFile();
    testsupport::RecordingView view(true, false, false);
    EXPECT_EQ(boardtest::TestRun(line, view, {.programFolder = folder.path().toStdString()}).end,
              boardtest::RunEnd::Finished);
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out.find("demo: end") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    podsim.waitForReadyRead(500);
    out += podsim.readAll().toStdString();
  }
  podsim.terminate();
  EXPECT_TRUE(podsim.waitForFinished(10000));
  EXPECT_EQ(podsim.exitCode(), 0);
  return out;
}

TEST(Podsim, ShowsTheBoardItHasJustLoaded) {
  const std::string out = ShownByPodsim({});
  EXPECT_THAT(out, HasSubstr("SCI0    MC68HC812A4 demo - test board passed"));
  EXPECT_THAT(out, HasSubstr("port A  .......#  $01"));
  EXPECT_THAT(out, HasSubstr("port A  ......#.  $02"));
  EXPECT_THAT(out, HasSubstr("demo: end"));
}

TEST(Podsim, ShowsAStuckLineOfPortAInTheLights) {
  const std::string out = ShownByPodsim({"--stuck=54:1"});
  EXPECT_THAT(out, HasSubstr("port A  .....#.#  $05"));
  EXPECT_THAT(out, HasSubstr("port A  .....##.  $06"));
  EXPECT_THAT(out, Not(HasSubstr("port A  .......#  $01")));
  EXPECT_THAT(out, HasSubstr("demo: end"));
}

}  // namespace
}  // namespace brenmoor
