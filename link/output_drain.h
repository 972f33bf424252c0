#pragma once

#include <chrono>
#include <cstdint>

namespace brenmoor::link {

// What a look at a driver's output queue found: the characters written and
// not yet handed to the UART, or the system's error code when it refused to
// tell.
struct QueueLook {
  std::uint32_t pending = 0;
  std::uint32_t refusal = 0;  // a Win32 error code; 0 when the driver told
};

// A serial driver's output queue, as a drain sees it.
class OutputQueue {
 public:
  virtual ~OutputQueue() = default;

  virtual QueueLook Look() = 0;
  // Lets `time` pass. The real queue sleeps.
  virtual void Pause(std::chrono::microseconds time);
  virtual std::chrono::steady_clock::time_point Now();
};

enum class DrainEnd {
  kEmptied,     // everything written has left the wire
  kDeviceGone,  // the system says the device is not there: the line is dead
  kRefused,     // the driver would not tell, for another reason
  kStalled,     // the queue did not empty within the limit
};

// Waits until the queue reports nothing pending, then for the characters the
// UART still holds (its transmit FIFO and shift register) to cross the wire
// at `charTime` each. A queue that refuses to tell ends the drain at once;
// one that does not empty, `limit` after the call.
DrainEnd DrainOutputQueue(OutputQueue& queue, std::chrono::microseconds charTime, std::chrono::milliseconds limit);

}  // namespace brenmoor::link
