#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

#include "link/clock.h"
#include "link/pod_link.h"
#include "sim/sim_pod.h"

namespace brenmoor::testsupport {

// Real time, but a wait that nothing more can end is over at once: once the
// simulated pod has answered every character the link wrote and the link has
// taken every character the pod sent, the clock jumps past the wait's
// window. A check that reads a wrong byte then costs milliseconds, not its
// second, while every answer the pod sends still arrives in real time, however
// long the pseudo-terminal takes to carry it. Sleeps end at once, as
// SkippingClock's.
class SettledClock final : public link::Clock {
 public:
  SettledClock(const sim::SimPod& pod, link::PodLink& line) : pod_(pod), line_(line) {}

  double Now() override { return RealNow() + skipped_; }

  std::chrono::milliseconds RealTimeFor(double seconds) override {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // Something arrived: the wait reads it at once.
      if (line_.WaitForInput(kPoll)) return std::chrono::milliseconds(0);
      if (Settled()) {
        skipped_ += seconds;
        return std::chrono::milliseconds(0);
      }
    }
    return std::chrono::milliseconds(0);
  }

  void SleepUntil(double when) override { skipped_ += std::max(0.0, when - Now()); }

 private:
  static constexpr std::chrono::milliseconds kPoll{2};
  // The pod answered all that was written (its answers counted as sent
  // before) and the link took all that was sent.
  bool Settled() const {
    const auto answered = pod_.CharactersAnswered();
    const auto sent = pod_.CharactersSent();
    return answered == static_cast<std::uint64_t>(line_.CharactersWritten()) &&
           sent == static_cast<std::uint64_t>(line_.CharactersTaken());
  }
  static double RealNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  const sim::SimPod& pod_;
  link::PodLink& line_;
  double skipped_ = 0;
};

}  // namespace brenmoor::testsupport
