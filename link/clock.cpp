#include "link/clock.h"

#include <cmath>
#include <thread>

namespace brenmoor::link {

std::chrono::milliseconds Clock::RealTimeFor(double seconds) {
  if (seconds <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
}

void Clock::SleepUntil(double when) {
  const double left = when - Now();
  if (left > 0) std::this_thread::sleep_for(RealTimeFor(left));
}

double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepUntil(double when) {
  using namespace std::chrono;
  std::this_thread::sleep_until(
      steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(when))));
}

Clock& DefaultClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace brenmoor::link
