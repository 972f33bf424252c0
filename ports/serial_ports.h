#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "status/status.h"

// The pod finder: the system's serial ports, which of them may be probed,
// the probe itself and the advice that makes the pod's port port 1.
namespace brenmoor::ports {

// A serial port as the system lists it.
struct SerialPort {
  std::string device;  // what a program opens it by: a path on Unix, a name (COM3) on Windows
  std::string description;
  std::string manufacturer;
  std::string serialNumber;
  std::optional<std::uint16_t> vendorId;  // USB ids, for an adapter
  std::optional<std::uint16_t> productId;
  std::string byId;  // on Linux its name under /dev/serial/by-id/, if it has one
};

// The system's serial ports, in its order.
std::vector<SerialPort> SystemPorts();

// What the system lists of the port the user named `name` (ttyUSB0 for
// /dev/ttyUSB0, or a path), or only its device when it lists nothing of it
// (a pseudo-terminal).
SerialPort PortNamed(const std::string& name);

// Whether `device` is port 1 now: `port1`, the name the station opens, leads
// to it.
bool IsPort1(const std::string& device, const std::string& port1);

// Whether a port may be probed: nobody holds it and this user may open it.
// `why` says which, in words: "free", "in use by another program (process
// 12)", "this user may not open it (...)", as the station words them too.
// Looking sends nothing.
struct PortAccess {
  bool free = false;
  std::string why;
};
PortAccess AccessTo(const std::string& device, const std::string& port1);

// What a port said to CR LF, as a pod's monitor answers an empty line.
struct PodProbe {
  bool answered = false;  // the pod's prompt (">" or "S>") ended what arrived
  Status opened;          // why the port could not be opened; then nothing was sent
  std::string received;   // what arrived within the second
};

// Opens `device` at the run's line settings, sends an empty command line
// (CR LF) once, listens one second for the pod's prompt and closes the port. Call it only for a port AccessTo
// found free.
PodProbe ProbeForPod(const std::string& device);

// How to make `port` port 1, `port1` being the name the station opens: on
// Linux the udev rule that gives it that link ahead of the default one, and
// the commands that load it; on Windows the Device Manager steps that give it
// COM1.
std::string HowToMakePort1(const SerialPort& port, const std::string& port1);

// The udev rule line that gives `port` the link `port1` (a path in /dev)
// with a priority over the package's rule.
std::string Port1UdevRule(const SerialPort& port, const std::string& port1);

// The finder's report, handed over a line at a time as it goes.
using Say = std::function<void(const std::string& line)>;

// Says each of `ports`: its device and what the system lists of it, whether
// it is port 1 (`port1`) now, and whether it may be probed. Sends nothing.
void ListPorts(const std::vector<SerialPort>& ports, const std::string& port1, const Say& say);

// Probes each of `ports` that is free, says what each answered, then how to
// make a port where the pod answered port 1. True when the pod answered.
bool FindPod(const std::vector<SerialPort>& ports, const std::string& port1, const Say& say);

}  // namespace brenmoor::ports
