// The drain before a change of speed on Windows, against a simulated driver
// queue and UART: it must not return before the last character is on the
// wire, nor wait past its limit, nor wait at all on a line whose device the
// system says is gone.
#include "link/output_drain.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "link/device_gone.h"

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
  enum class State { Sending, Stalled, Refusing };
  // Refusing: the driver answers every look with `refusal`, a Win32 error code.
  SimulatedLine(std::uint32_t written, State state, std::uint32_t refusal = 0)
      : written_(written), state_(state), refusal_(refusal) {}

  link::QueueLook Look() override {
    if (state_ == State::Refusing) return {0, refusal_};
    if (++looks_ > 100000) throw std::logic_error("the drain spins without letting time pass");
    const std::uint32_t inUart = std::min(written_, kUartHolds);
    return {written_ - inUart - std::min(written_ - inUart, Sent()), 0};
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
  std::uint32_t refusal_;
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
    EXPECT_EQ(link::DrainOutputQueue(line, kCharAt1200, 70s), link::DrainEnd::kEmptied) << c.name;
    EXPECT_GE(line.Elapsed(), line.WireDone()) << c.name;
    EXPECT_LE(line.Elapsed(), line.WireDone() + kCharAt1200 * kUartHolds + 20ms) << c.name;
  }
}

TEST(OutputDrain, GivesUpAtItsLimitOnAStalledLine) {
  SimulatedLine line(300, SimulatedLine::State::Stalled);
  EXPECT_EQ(link::DrainOutputQueue(line, kCharAt1200, 70s), link::DrainEnd::kStalled);
  EXPECT_EQ(line.Elapsed(), 70s);
}

// What the system answers ClearCommError with (winerror.h's values): a
// device that is not there makes the line dead; any refusal ends the drain
// at once, as the driver cannot tell what is left.
TEST(OutputDrain, EndsAtOnceWhenTheDriverRefusesToTell) {
  struct Case {
    const char* name;
    std::uint32_t refusal;
    link::DrainEnd end;
  };
  for (const Case& c : {Case{"ERROR_NOT_READY", 21, link::DrainEnd::kDeviceGone},
                        Case{"ERROR_BAD_COMMAND", 22, link::DrainEnd::kDeviceGone},
                        Case{"ERROR_GEN_FAILURE", 31, link::DrainEnd::kDeviceGone},
                        Case{"ERROR_DEVICE_NOT_CONNECTED", 1167, link::DrainEnd::kDeviceGone},
                        Case{"ERROR_DEVICE_REMOVED", 1617, link::DrainEnd::kDeviceGone},
                        Case{"ERROR_ACCESS_DENIED", 5, link::DrainEnd::kRefused},
                        Case{"ERROR_INVALID_HANDLE", 6, link::DrainEnd::kRefused},
                        Case{"ERROR_INVALID_PARAMETER", 87, link::DrainEnd::kRefused},
                        Case{"ERROR_OPERATION_ABORTED", 995, link::DrainEnd::kRefused},
                        Case{"ERROR_IO_PENDING", 997, link::DrainEnd::kRefused}}) {
    SimulatedLine line(300, SimulatedLine::State::Refusing, c.refusal);
    EXPECT_EQ(link::DrainOutputQueue(line, kCharAt1200, 70s), c.end) << c.name;
    EXPECT_EQ(line.Elapsed(), 0us) << c.name;
    EXPECT_EQ(link::IsDeviceGoneError(c.refusal), c.end == link::DrainEnd::kDeviceGone) << c.name;
  }
}

}  // namespace
}  // namespace brenmoor
