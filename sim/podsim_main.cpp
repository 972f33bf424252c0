// podsim: a simulated BDM pod and test board on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_pod.h"

int main(int argc, char** argv) {
  int status = 0;
  const auto config =
      brenmoor::sim::ScenarioFromCommandLine({argv + 1, argv + argc}, "podsim", "usage: podsim [option...]\n", status);
  if (!config) return status;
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
