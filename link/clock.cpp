#include "link/clock.h"

#include <cmath>

namespace brenmoor::link {

std::chrono::milliseconds Clock::RealTimeFor(double seconds) {
  if (seconds <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
}

double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& DefaultClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace brenmoor::link
