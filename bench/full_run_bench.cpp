// A full run (all options, good board) against a pod that takes and sends
// characters at the line's speed and answers each command after 1 ms: the
// run's time against what the line and the pod needed for the characters
// that crossed.
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "support/demo_file.h"
#include "support/station.h"

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kAnswerDelayMicros = 1000;
  brenmoor::testing::Station station({.echo = false, .paceLineSpeed = true, .answerDelayMicros = kAnswerDelayMicros},
                                     {true, true, true});
  station.WriteDemoFile(brenmoor::testing::DemoFile());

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
  return loaded ? 0 : 1;
}
