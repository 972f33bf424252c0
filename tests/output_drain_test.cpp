// The drain before a change of speed on Windows, against a simulated driver
// queue and UART: it must not return before the last character is on the
// wire, nor wait past its limit.
#include "link/output_drain.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brenmoor {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

constexpr microseconds kCharAt1200(8333);
constexpr std::uint32_t kUartHolds = 17;  // FIFO and shift register

// `written` characters handed to the driver at time 0. The UART takes them
// from the driver's queue as room frees up and sends one per character time,
// unless the line is stalled. Time passes only in Pause.
class SimulatedLine final : public link::OutputQueue {
 public:
  enum class State { Sending, Stalled, Dead };
  SimulatedLine(std::uint32_t written, State state) : written_(written), state_(state) {}

  std::optional<std::uint32_t> Pending() override {
    if (state_ == State::Dead) return std::nullopt;
    if (++looks_ > 100000) throw std::logic_error("the drain spins without letting time pass");
    const std::uint32_t inUart = std::min(written_, kUartHolds);
    return written_ - inUart - std::min(written_ - inUart, Sent());
  }
  void Pause(microseconds time) override { now_ += time; }
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::time_point(now_); }

  // When the last character's stop bit leaves the wire.
  microseconds WireDone() const { return kCharAt1200 * written_; }
  microseconds Elapsed() const { return now_; }

 private:
  std::uint32_t Sent() const { return state_ == State::Sending ? static_cast<std::uint32_t>(now_ / kCharAt1200) : 0; }

  std::uint32_t written_;
  State state_;
  microseconds now_{0};
  int looks_ = 0;
};

TEST(OutputDrain, ReturnsOnceTheLastCharacterIsOnTheWire) {
  struct Case {
    const char* name;
    std::uint32_t written;
  };
  for (const Case& c : {Case{"nothing written", 0}, Case{"less than the UART holds", 5}, Case{"one record", 40},
                        Case{"a whole download", 5000}}) {
    SimulatedLine line(c.written, SimulatedLine::State::Sending);
    EXPECT_TRUE(link::DrainOutputQueue(line, kCharAt1200, 70s)) << c.name;
    EXPECT_GE(line.Elapsed(), line.WireDone()) << c.name;
    EXPECT_LE(line.Elapsed(), line.WireDone() + kCharAt1200 * kUartHolds + 20ms) << c.name;
  }
}

TEST(OutputDrain, GivesUpAtItsLimitOnAStalledLine) {
  SimulatedLine line(300, SimulatedLine::State::Stalled);
  EXPECT_FALSE(link::DrainOutputQueue(line, kCharAt1200, 2s));
  EXPECT_EQ(line.Elapsed(), 2s);
}

TEST(OutputDrain, EndsAtOnceWhenTheDriverCannotTell) {
  SimulatedLine line(300, SimulatedLine::State::Dead);
  EXPECT_FALSE(link::DrainOutputQueue(line, kCharAt1200, 2s));
  EXPECT_EQ(line.Elapsed(), 0us);
}

}  // namespace
}  // namespace brenmoor
