// Opens the line given as its argument as the station opens port 1, and
// prints why it could not. Exits 0 when the line opened.
#include <QCoreApplication>
#include <cstdio>

#include "link/pod_link.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  brenmoor::link::PodLink line(argv[1]);
  const brenmoor::link::Status opened = line.PortOpen(true);
  std::fputs(opened.error.c_str(), stdout);
  return opened.ok() ? 0 : 1;
}
