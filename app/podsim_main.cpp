// podsim: a simulated BDM pod and test board on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted. With --show-demo, after
// each download it runs the board from reset on what was loaded into its
// EEPROM and prints, at the pace they happen, the changes of port A's LEDs
// and the lines the board sends on SCI0 during its first seconds.
#include <unistd.h>

#include <QCommandLineParser>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "sim/chip/board_watch.h"
#include "sim/scenario.h"
#include "sim/sim_pod.h"

namespace {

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
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "A simulated BDM pod and test board on a pseudo-terminal: prints the device to open, then serves it until "
      "interrupted. A good board unless faults are given.");
  const QCommandLineOption showDemo(
      "show-demo", "after a download, show the board running it for SECONDS (5 when left out, up to 600)", "SECONDS");
  parser.addOption(showDemo);
  brenmoor::sim::AddScenarioOptions(parser);
  if (const auto end = brenmoor::cli::ParseCommandLine(parser, argc, argv, "podsim", {{"show-demo", "5"}})) return *end;
  std::string error;
  const auto config = brenmoor::sim::ScenarioFromOptions(parser, error);
  if (!config) return brenmoor::cli::Refuse(error);
  double showSeconds = 0;
  if (parser.isSet(showDemo)) {
    bool number = false;
    showSeconds = parser.value(showDemo).toDouble(&number);
    if (!number || !(showSeconds > 0 && showSeconds <= 600)) {
      return brenmoor::cli::Refuse("bad value '" + parser.value(showDemo).toStdString() +
                                   "' for --show-demo=SECONDS (seconds, up to 600)");
    }
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the pod's thread starts

  brenmoor::sim::SimPod pod(*config);
  std::printf("%s\n", pod.DevicePath().c_str());
  std::fflush(stdout);
  if (showSeconds == 0) {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
  }
  bool wasLoaded = false;
  for (;;) {
    const timespec poll{0, 200'000'000};
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) return 0;
    const bool loaded = pod.Load().ended;
    if (loaded && !wasLoaded) ShowDemo(pod.Eeprom(), showSeconds);
    wasLoaded = loaded;
  }
}
