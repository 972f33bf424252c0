// podsim: a simulated BDM pod and test board on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/scenario.h"
#include "sim/sim_pod.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("usage: podsim [option...]\n%s", brenmoor::sim::ScenarioHelp().c_str());
    return 0;
  }
  std::string error;
  const auto config = brenmoor::sim::ParseScenario(args, error);
  if (!config) {
    std::fprintf(stderr, "podsim: %s\n", error.c_str());
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the pod's thread starts

  brenmoor::sim::SimPod pod(*config);
  std::printf("%s\n", pod.DevicePath().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&signals, &signal);
  return 0;
}
