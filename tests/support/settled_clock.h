#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

#include "link/clock.h"
#include "link/pod_link.h"
#include "sim/sim_pod.h"

namespace brenmoor::testsupport {

// Real time, but a wait that nothing more can end is over at once: once the
// simulated pod has handled all that the line holds and the link has been
// given a grace to bring in what it sent, the clock jumps past the wait's
// window. A check that reads a wrong byte then costs milliseconds, not its
// second, while every answer the pod sends still arrives in real time. Sleeps
// end at once, as SkippingClock's.
class SettledClock final : public link::Clock {
 public:
  SettledClock(const sim::SimPod& pod, link::PodLink& line) : pod_(pod), line_(line) {}

  double Now() override { return RealNow() + skipped_; }

  std::chrono::milliseconds RealTimeFor(double seconds) override {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    // An answer on its way: the wait reads it at once.
    if (line_.WaitForInput(kAnswer)) return std::chrono::milliseconds(0);
    pod_.WrongSpeedCharacters();  // waits until the pod has handled the line and sent its answers
    // What the pod wrote takes a moment through the pseudo-terminal.
    if (line_.WaitForInput(kGrace)) return std::chrono::milliseconds(0);
    skipped_ += seconds;
    return std::chrono::milliseconds(0);
  }

  void SleepUntil(double when) override { skipped_ += std::max(0.0, when - Now()); }

 private:
  static constexpr std::chrono::milliseconds kAnswer{10};
  static constexpr std::chrono::milliseconds kGrace{30};
  static double RealNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  const sim::SimPod& pod_;
  link::PodLink& line_;
  double skipped_ = 0;
};

}  // namespace brenmoor::testsupport
