#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace brenmoor::link {

// A serial driver's output queue, as a drain sees it.
class OutputQueue {
 public:
  virtual ~OutputQueue() = default;

  // Characters written and not yet handed to the UART; nothing when the
  // driver cannot tell (a dead line).
  virtual std::optional<std::uint32_t> Pending() = 0;
  // Lets `time` pass. The real queue sleeps.
  virtual void Pause(std::chrono::microseconds time);
  virtual std::chrono::steady_clock::time_point Now();
};

// Waits until the queue reports nothing pending, then for the characters the
// UART still holds (its transmit FIFO and shift register) to cross the wire
// at `charTime` each. Gives up `limit` after the call. True when the queue
// emptied; false on a dead or stalled line.
bool DrainOutputQueue(OutputQueue& queue, std::chrono::microseconds charTime, std::chrono::milliseconds limit);

}  // namespace brenmoor::link
