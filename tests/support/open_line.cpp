// Opens the line given as its argument as the station opens port 1. When it
// could not, it prints why, and the kind of the failure on standard error
// (KindName), and exits 1. With --hold, it says "open" once the line is
// open and keeps it until its standard input ends, then exits 0.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "link/pod_link.h"
#include "support/status_kinds.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool hold = argc == 3 && std::strcmp(argv[1], "--hold") == 0;
  if (argc != 2 && !hold) return 2;
  brenmoor::link::PodLink line(argv[argc - 1]);
  const brenmoor::Status opened = line.PortOpen(true);
  if (!opened.ok()) {
    std::fputs(opened.error.c_str(), stdout);
    std::fputs(brenmoor::testsupport::KindName(opened.kind).c_str(), stderr);
    return 1;
  }
  if (hold) {
    std::puts("open");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  }
  return 0;
}
