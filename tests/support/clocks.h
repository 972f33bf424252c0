#pragma once

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "link/clock.h"

namespace brenmoor::testing {

// Real time, sped up: a one-second wait takes 1/scale of a second. For runs
// that time out often, where real seconds would make a test take minutes.
class FastClock final : public link::Clock {
 public:
  explicit FastClock(double scale) : scale_(scale), start_(std::chrono::steady_clock::now()) {}
  double Now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() * scale_;
  }
  std::chrono::milliseconds RealTimeFor(double seconds) override {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0 / scale_)));
  }

 private:
  double scale_;
  std::chrono::steady_clock::time_point start_;
};

// Gives the readings it was handed, one per call, then repeats the last.
class ScriptedClock final : public link::Clock {
 public:
  explicit ScriptedClock(std::vector<double> readings) : readings_(std::move(readings)) {}
  double Now() override {
    ++reads_;
    const double value = readings_[next_];
    if (next_ + 1 < readings_.size()) ++next_;
    return value;
  }
  std::chrono::milliseconds RealTimeFor(double) override { return std::chrono::milliseconds(5); }
  int Reads() const { return reads_; }

 private:
  std::vector<double> readings_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

}  // namespace brenmoor::testing
