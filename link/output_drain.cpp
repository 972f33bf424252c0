#include "link/output_drain.h"

#include <algorithm>
#include <thread>

#include "link/device_gone.h"

namespace brenmoor::link {
namespace {

// A 16550-type UART holds up to 16 characters in its transmit FIFO and one in
// its shift register once the driver's queue is empty.
constexpr std::uint32_t kCharsInUart = 17;

// Between two looks at the queue: long enough to cost nothing, short enough
// that the drain ends soon after the queue has emptied.
constexpr std::chrono::microseconds kMaxPoll(20000);
constexpr std::chrono::microseconds kMinPoll(1000);

}  // namespace

void OutputQueue::Pause(std::chrono::microseconds time) { std::this_thread::sleep_for(time); }

std::chrono::steady_clock::time_point OutputQueue::Now() { return std::chrono::steady_clock::now(); }

DrainEnd DrainOutputQueue(OutputQueue& queue, std::chrono::microseconds charTime, std::chrono::milliseconds limit) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto deadline = queue.Now() + limit;
  for (;;) {
    const QueueLook look = queue.Look();
    if (look.refusal != 0) return IsDeviceGoneError(look.refusal) ? DrainEnd::kDeviceGone : DrainEnd::kRefused;
    const auto left = std::max(duration_cast<microseconds>(deadline - queue.Now()), microseconds(0));
    if (look.pending == 0) {
      queue.Pause(std::min(charTime * kCharsInUart, left));
      return DrainEnd::kEmptied;
    }
    if (left == microseconds(0)) return DrainEnd::kStalled;
    queue.Pause(std::min(std::clamp(charTime * look.pending, kMinPoll, kMaxPoll), left));
  }
}

}  // namespace brenmoor::link
