// brenmoor-ports: the system's serial ports, and which of them the BDM pod
// is on, for the engineer who sets a bench up. Lists the ports without
// opening them; with --find-pod it sends CR LF once to each free port and
// says where the pod's prompt came back, and how to make that port port 1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "link/serial_ports.h"

#ifndef BRENMOOR_PORT1
#error "BRENMOOR_PORT1 names the device of serial port 1"
#endif

namespace {

using brenmoor::link::SerialPort;

void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }

std::string Hex4(std::uint16_t value) { return QString::asprintf("%04x", value).toStdString(); }

void List(const std::vector<SerialPort>& ports) {
  if (ports.empty()) Print("No serial port.\n");
  for (const SerialPort& port : ports) {
    Print(port.device +
          (brenmoor::link::IsPort1(port.device, BRENMOOR_PORT1) ? ": port 1 now (" BRENMOOR_PORT1 ")\n" : "\n"));
    for (const auto& [label, value] : {std::pair{"description", port.description},
                                       {"maker", port.manufacturer},
                                       {"serial number", port.serialNumber},
                                       {"by-id", port.byId}}) {
      if (!value.empty()) Print(std::string("  ") + label + ": " + value + "\n");
    }
    if (port.vendorId && port.productId) {
      Print("  USB ids: " + Hex4(*port.vendorId) + ":" + Hex4(*port.productId) + "\n");
    }
    Print("  " + brenmoor::link::AccessTo(port.device, BRENMOOR_PORT1).why + "\n");
  }
}

// Probes each port that is free; true when a pod answered on one.
bool FindPod(const std::vector<SerialPort>& ports) {
  std::vector<const SerialPort*> found;
  for (const SerialPort& port : ports) {
    const brenmoor::link::PortAccess access = brenmoor::link::AccessTo(port.device, BRENMOOR_PORT1);
    if (!access.free) {
      Print(port.device + ": not probed, " + access.why + "\n");
      continue;
    }
    const brenmoor::link::PodProbe probe = brenmoor::link::ProbeForPod(port.device);
    if (!probe.error.empty()) {
      Print(port.device + ": not probed, " + probe.error + "\n");
    } else if (probe.answered) {
      Print(port.device + ": the pod answered\n");
      found.push_back(&port);
    } else {
      Print(port.device +
            (probe.received.empty() ? ": no answer within a second\n" : ": no pod's prompt in the answer\n"));
    }
  }
  if (found.empty()) {
    Print("No pod answered.\n");
    return false;
  }
  for (const SerialPort* port : found) {
    Print("\n");
    Print(brenmoor::link::HowToMakePort1(*port, BRENMOOR_PORT1));
  }
  return true;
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
  std::vector<SerialPort> ports;
  if (devices.isEmpty()) {
    ports = brenmoor::link::SystemPorts();
  } else {
    for (const QString& device : devices) ports.push_back(brenmoor::link::PortNamed(device.toStdString()));
  }
  if (!parser.isSet(findPod)) {
    List(ports);
    return 0;
  }
  return FindPod(ports) ? 0 : 1;
}
