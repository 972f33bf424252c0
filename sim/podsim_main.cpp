// podsim: a simulated BDM pod and test board on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted. With --show-demo, after
// each download it runs the board from reset on what was loaded into its
// EEPROM and prints, at the pace they happen, the changes of port A's LEDs
// and the lines the board sends on SCI0 during its first seconds.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "sim/board_watch.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"

namespace {

constexpr const char* kUsage =
    "usage: podsim [option...]\n"
    "  --show-demo[=SECONDS] after a download, show the board running it (default 5 s)\n";

// Takes --show-demo[=SECONDS] out of `args`: the seconds to show, 0 without
// the option, -1 for a bad value.
double TakeShowDemo(std::vector<std::string>& args) {
  double seconds = 0;
  for (auto it = args.begin(); it != args.end();) {
    const std::string& arg = *it;
    if (arg == "--show-demo") {
      seconds = 5;
    } else if (arg.rfind("--show-demo=", 0) == 0) {
      char* end = nullptr;
      seconds = std::strtod(arg.c_str() + 12, &end);
      if (end == arg.c_str() + 12 || *end != '\0' || !(seconds > 0 && seconds <= 600)) return -1;
    } else {
      ++it;
      continue;
    }
    it = args.erase(it);
  }
  return seconds;
}

// Prints the board's first `seconds` after a reset on `eeprom`, each event
// when its time from now comes.
void ShowDemo(const std::vector<std::uint8_t>& eeprom, double seconds) {
  std::printf("demo: the board from reset on its EEPROM, %g s\n", seconds);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  for (const brenmoor::sim::WatchedEvent& event : brenmoor::sim::WatchBoard(eeprom, seconds)) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(event.seconds));
    std::printf("%s\n", brenmoor::sim::FormatEvent(event).c_str());
    std::fflush(stdout);
  }
  std::printf("demo: end\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const double showSeconds = TakeShowDemo(args);
  if (showSeconds < 0) {
    std::fprintf(stderr, "podsim: bad value in --show-demo (seconds, up to 600)\n");
    return 2;
  }
  int status = 0;
  const auto config = brenmoor::sim::ScenarioFromCommandLine(args, "podsim", kUsage, status);
  if (!config) return status;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the pod's thread starts

  brenmoor::sim::SimPod pod(*config);
  std::printf("%s\n", pod.DevicePath().c_str());
  std::fflush(stdout);
  if (showSeconds == 0) {
    int signal = 0;
    sigwait(&signals, &signal);
    return 0;
  }
  bool wasLoaded = false;
  for (;;) {
    const timespec poll{0, 200'000'000};
    if (sigtimedwait(&signals, nullptr, &poll) > 0) return 0;
    const bool loaded = pod.Load().ended;
    if (loaded && !wasLoaded) ShowDemo(pod.Eeprom(), showSeconds);
    wasLoaded = loaded;
  }
}
