#pragma once

#include <chrono>

namespace brenmoor::link {

// The time base of waitfor. Seconds on a monotonic scale, so a wait across
// midnight or a change of the wall clock is like any other wait.
class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since an arbitrary fixed point; never goes backwards.
  virtual double Now() = 0;

  // How long to block on the line for `seconds` of this clock. A clock that
  // runs faster than real time (tests of the timeout paths) blocks for less.
  virtual std::chrono::milliseconds RealTimeFor(double seconds);

  // Sleeps until Now() has reached `when`; returns at once if it has. The
  // base sleeps for RealTimeFor the time left.
  virtual void SleepUntil(double when);
};

// The clock of the program: std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  double Now() override;
  void SleepUntil(double when) override;  // to the steady clock's own precision
};

// The one steady clock that every run uses unless told otherwise.
Clock& DefaultClock();

}  // namespace brenmoor::link
