// brenmoor-ports: the system's serial ports, and which of them the BDM pod
// is on, for the engineer who sets a bench up. Lists the ports and who holds
// them (on Linux from their lock files, on Windows by opening each for a
// moment), sending nothing; with --find-pod it sends CR LF once to each free
// port and says where the pod's prompt came back, and how to make that port
// port 1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "ports/serial_ports.h"

#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

namespace {

void Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);  // each port's answer as it comes, a second apart
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Lists the system's serial ports: which is port 1 (" BRENMOOR_PORT1
      ") now, and whether this user may open each and nobody holds it. With --find-pod, sends CR LF once at 38400 "
      "baud to each such port (or to the devices named) and says where the BDM pod answered with its prompt, and "
      "how to make that port port 1. Sends nothing without --find-pod, and never to a port that is in use.");
  const QCommandLineOption findPod("find-pod", "look for the pod on the ports listed, or on the devices named");
  parser.addOption(findPod);
  parser.addPositionalArgument("device", "with --find-pod: a device to look on, instead of every port", "[device...]");
  if (const auto end = brenmoor::cli::ParseCommandLineWithArguments(parser, argc, argv, "brenmoor-ports")) return *end;
  const QStringList devices = parser.positionalArguments();
  if (!parser.isSet(findPod) && !devices.isEmpty()) {
    return brenmoor::cli::Refuse("unexpected argument '" + devices.constFirst().toStdString() + "'");
  }

  QCoreApplication app(argc, argv);
  std::vector<brenmoor::ports::SerialPort> listed;
  if (devices.isEmpty()) {
    listed = brenmoor::ports::SystemPorts();
  } else {
    for (const QString& device : devices) listed.push_back(brenmoor::ports::PortNamed(device.toStdString()));
  }
  if (!parser.isSet(findPod)) {
    brenmoor::ports::ListPorts(listed, BRENMOOR_PORT1, Print);
    return 0;
  }
  return brenmoor::ports::FindPod(listed, BRENMOOR_PORT1, Print) ? 0 : 1;
}
