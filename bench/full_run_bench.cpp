// A full run (all options, good board) against a pod that takes characters
// off the line and sends its own at the line's speed and answers each command
// after 1 ms: the run's time against what the line and the pod needed for the
// characters that crossed; and for the download, how far the bar ran ahead of
// the records the pod had taken, its time against the file's wire time and
// the run thread's CPU meanwhile.
#include <pthread.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_command_line.h"
#include "link/line_settings.h"
#include "support/demo_file.h"
#include "support/process_stats.h"
#include "support/station.h"

namespace {

using brenmoor::testsupport::Seconds;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The CPU time of one thread, read every 5 ms from another, so that the
// figure for a stretch of the run costs the run nothing.
class CpuSampler {
 public:
  explicit CpuSampler(pthread_t thread) {
    pthread_getcpuclockid(thread, &clock_);
    sampler_ = std::thread([this] {
      while (!stop_) {
        Sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~CpuSampler() {
    stop_ = true;
    sampler_.join();
  }
  // The thread's CPU seconds at the last sample not after `at`.
  double At(Clock::time_point at) {
    std::lock_guard lock(mutex_);
    double cpu = 0;
    for (const auto& [when, seconds] : samples_) {
      if (when <= at) cpu = seconds;
    }
    return cpu;
  }

 private:
  void Sample() {
    timespec t{};
    clock_gettime(clock_, &t);
    std::lock_guard lock(mutex_);
    samples_.push_back({Clock::now(), static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9});
  }
  clockid_t clock_{};
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, double>> samples_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

// Characters of each record as sent: the file's lines without their ends.
std::vector<std::size_t> RecordSizes(const std::string& file) {
  std::vector<std::size_t> sizes;
  std::size_t size = 0;
  for (char c : file) {
    if (c == '\r' || c == '\n') {
      if (size > 0) sizes.push_back(size);
      size = 0;
    } else {
      ++size;
    }
  }
  if (size > 0) sizes.push_back(size);
  return sizes;
}

struct DownloadFigures {
  int leadAtTakes = 0;          // records: the bar over the records taken, as each was taken
  int leadAnyMoment = 0;        // records: the same at every moment
  double leadAnyMomentFor = 0;  // seconds the largest lead of leadAnyMoment lasted, in all
  double leadSeconds = 0;       // how long before the pod had k records the bar showed k
  double beyondOneRecord = 0;   // the same, less record k's own wire time
  double wall = 0;              // first record's step to the end record taken
  double wire = 0;              // the file's characters at 10 bits each
  double cpu = 0;               // run thread CPU meanwhile
};

DownloadFigures Measure(const std::vector<brenmoor::testsupport::RecordingView::Step>& steps,
                        const std::vector<Clock::time_point>& taken, const std::vector<std::size_t>& sizes,
                        CpuSampler& cpu) {
  DownloadFigures f;
  const std::size_t records = taken.size();
  if (records == 0 || steps.size() < records || sizes.size() != records) return f;
  // The download's steps are the last ones of the run, one per record.
  const std::vector<brenmoor::testsupport::RecordingView::Step> bar(steps.end() - static_cast<long>(records),
                                                                    steps.end());
  const int base = bar.front().value - 1;
  const double charTime = double{brenmoor::link::kBitsPerCharacter} / 1200;
  for (std::size_t k = 0; k < records; ++k) {
    int shown = 0;
    for (const auto& step : bar) {
      if (step.at <= taken[k]) shown = step.value - base;
    }
    f.leadAtTakes = std::max(f.leadAtTakes, shown - static_cast<int>(k + 1));
    const double ahead = Seconds(taken[k] - bar[k].at);
    f.leadSeconds = std::max(f.leadSeconds, ahead);
    f.beyondOneRecord = std::max(f.beyondOneRecord, ahead - static_cast<double>(sizes[k]) * charTime);
  }
  // Every moment: between consecutive events of either kind the lead holds.
  std::vector<std::pair<Clock::time_point, int>> events;  // +1 a bar step, -1 a record taken
  for (const auto& step : bar) events.push_back({step.at, +1});
  for (const auto& at : taken) events.push_back({at, -1});
  std::sort(events.begin(), events.end());
  int lead = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    lead += events[i].second;
    const double lasted = i + 1 < events.size() ? Seconds(events[i + 1].first - events[i].first) : 0;
    if (lead > f.leadAnyMoment) {
      f.leadAnyMoment = lead;
      f.leadAnyMomentFor = 0;
    }
    if (lead == f.leadAnyMoment) f.leadAnyMomentFor += lasted;
  }
  for (std::size_t size : sizes) f.wire += static_cast<double>(size) * charTime;
  f.wall = Seconds(taken.back() - bar.front().at);
  f.cpu = cpu.At(taken.back()) - cpu.At(bar.front().at);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "full_run_bench",
          "A full run against a pod paced at the line's speed (about 30 s): its time against the wire's, the "
          "download's bar against the records taken, its CPU.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  constexpr int kAnswerDelayMicros = 1000;
  brenmoor::testsupport::Station station(
      {.echo = false, .paceLineSpeed = true, .answerDelayMicros = kAnswerDelayMicros, .readLineSpeed = true},
      {true, true, true});
  station.WriteDemoFile(brenmoor::testsupport::DemoFile());
  CpuSampler cpu(pthread_self());

  rusage before{};
  getrusage(RUSAGE_THREAD, &before);
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = station.Run();
  const auto runEnd = std::chrono::steady_clock::now();
  // A pseudo-terminal takes everything at once and drains at once, so the
  // run can return while the pod is still taking the download at 1200 baud,
  // where a UART's drain would have held the run: the run is over when both
  // are.
  const auto lineIdle = station.pod.WaitUntilLineIdle();
  const double wall = std::chrono::duration<double>(std::max(runEnd, lineIdle) - start).count();
  rusage after{};
  getrusage(RUSAGE_THREAD, &after);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);

  const bool loaded =
      outcome.end == brenmoor::boardtest::RunEnd::Finished && station.view.messages.back().text == "Demo & Boot loaded";
  const double line = station.pod.LineSeconds();
  // The download's first wait is for a prompt that nothing asked for: it
  // always takes its whole second.
  constexpr double kIdleWait = 1.0;
  std::printf("full run at line speed (38400 and 1200 baud, 10 bits a character, pod answers after %d us)%s\n",
              kAnswerDelayMicros, loaded ? "" : "  -- RUN DID NOT PASS");
  std::printf("  run wall time                 %9.3f s\n", wall);
  std::printf("  line and pod time             %9.3f s\n", line);
  std::printf("  ratio                         %9.4f\n", wall / line);
  std::printf("  ratio without the idle wait   %9.4f  (the download's first wait, %.0f s)\n", (wall - kIdleWait) / line,
              kIdleWait);
  std::printf("  run returned after            %9.3f s\n", std::chrono::duration<double>(runEnd - start).count());
  std::printf("  run thread CPU                %9.3f s (user %.3f, system %.3f)\n",
              Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_stime),
              Seconds(after.ru_utime) - Seconds(before.ru_utime), Seconds(after.ru_stime) - Seconds(before.ru_stime));
  std::printf("  peak resident memory          %9ld KiB (whole process, simulated pod included)\n", self.ru_maxrss);

  const DownloadFigures d = Measure(station.view.progressTimes, station.pod.RecordsTakenAt(),
                                    RecordSizes(brenmoor::testsupport::DemoFile()), cpu);
  std::printf("download at 1200 baud, the pod taking characters at the line's speed\n");
  std::printf("  bar over records taken, as each was taken   %d record(s)  (goal at most 1)\n", d.leadAtTakes);
  std::printf("  bar over records taken, at any moment       %d record(s), for %.6f s in all\n", d.leadAnyMoment,
              d.leadAnyMomentFor);
  std::printf("  bar showing k before the pod had k records  %9.3f s at most\n", d.leadSeconds);
  std::printf("    of it beyond record k's own wire time     %9.6f s\n", d.beyondOneRecord);
  std::printf("  download wall time (first record to end)    %9.3f s\n", d.wall);
  std::printf("  the file's wire time                        %9.3f s\n", d.wire);
  std::printf("  over the wire time                          %9.3f s  (goal at most %.3f s: 1%% + 50 ms)\n",
              d.wall - d.wire, d.wire * 0.01 + 0.05);
  std::printf("  run thread CPU during the download          %9.4f s  = %.3f%% of the wall time (goal under 1%%)\n",
              d.cpu, d.wall > 0 ? 100.0 * d.cpu / d.wall : 0.0);
  return loaded ? 0 : 1;
}
