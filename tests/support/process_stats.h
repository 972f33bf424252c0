#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace brenmoor::testsupport {

// A time of getrusage, in seconds.
inline double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// User and system CPU of the whole process, in seconds.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// A figure of /proc/self/status, in KiB.
inline long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Resident memory of the process now, in KiB.
inline long ResidentKiB() { return StatusKiB("VmRSS"); }

// The most the process has had resident since it started or since the last
// ResetPeakResident, in KiB.
inline long PeakResidentKiB() { return StatusKiB("VmHWM"); }
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace brenmoor::testsupport
