#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "link/clock.h"

namespace brenmoor::testsupport {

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

// Real time until `fastFrom` first says yes, then `scale` times faster. For
// a pod that falls silent or hangs up: its answers before the fault get real
// seconds however busy the machine, and the waits after it, which no answer
// can end, are over quickly.
class FaultClock final : public link::Clock {
 public:
  FaultClock(std::function<bool()> fastFrom, double scale) : fastFrom_(std::move(fastFrom)), scale_(scale) {}
  double Now() override {
    std::lock_guard lock(mutex_);
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (!fast_ && fastFrom_()) {
      fast_ = true;
      fastSince_ = real;
    }
    return fast_ ? fastSince_ + (real - fastSince_) * scale_ : real;
  }
  std::chrono::milliseconds RealTimeFor(double seconds) override {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    std::lock_guard lock(mutex_);
    const double real = fast_ ? seconds / scale_ : seconds;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(real * 1000.0)));
  }

 private:
  std::function<bool()> fastFrom_;
  double scale_;
  std::mutex mutex_;
  bool fast_ = false;
  double fastSince_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Real time, but a sleep ends at once: the clock jumps to its end. For a
// line whose pacing the far end does not need (a pod that reads at once), so
// that a download does not take its 26 seconds on the wire.
class SkippingClock final : public link::Clock {
 public:
  double Now() override {
    std::lock_guard lock(mutex_);
    return RealNow() + skipped_;
  }
  void SleepUntil(double when) override {
    std::lock_guard lock(mutex_);
    skipped_ += std::max(0.0, when - (RealNow() + skipped_));
  }

 private:
  static double RealNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  std::mutex mutex_;
  double skipped_ = 0;
};

// Stands still but for its sleeps, each of which ends `lateBy` after its
// deadline, as a busy machine's might.
class ManualClock final : public link::Clock {
 public:
  explicit ManualClock(double lateBy = 0) : lateBy_(lateBy) {}
  double Now() override { return now; }
  void SleepUntil(double when) override {
    if (when > now) now = when + lateBy_;
    ++sleeps;
  }

  double now = 0;
  int sleeps = 0;

 private:
  double lateBy_;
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

}  // namespace brenmoor::testsupport
