#include "sim/pod_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "sim/chip/board_watch.h"
#include "sim/sim_pod.h"

namespace brenmoor::sim {
namespace {

// Runs the pod's board from reset on its EEPROM and prints its first
// `seconds`, each event when its time from now comes.
void ShowDemo(SimPod& pod, double seconds) {
  std::printf("demo: the board from reset on its EEPROM, %g s\n", seconds);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  for (const WatchedEvent& event : pod.RunTarget(seconds)) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(event.seconds));
    std::printf("%s\n", FormatEvent(event).c_str());
    std::fflush(stdout);
  }
  std::printf("demo: end\n");
  std::fflush(stdout);
}

}  // namespace

int ServeUntilStopped(const PodConfig& config, double showSeconds) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the pod's thread starts

  SimPod pod(config);
  std::printf("%s\n", pod.DevicePath().c_str());
  std::fflush(stdout);
  if (showSeconds <= 0) {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
  }
  bool wasLoaded = false;
  for (;;) {
    const timespec poll{0, 200'000'000};
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) return 0;
    const bool loaded = pod.Load().ended;
    if (loaded && !wasLoaded) ShowDemo(pod, showSeconds);
    wasLoaded = loaded;
  }
}

}  // namespace brenmoor::sim
