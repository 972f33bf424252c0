#include "ports/serial_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <chrono>
#include <set>

#include "link/commands.h"
#include "link/open_failure.h"
#include "link/pod_link.h"
#include "link/port_lock.h"

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace brenmoor::ports {
namespace {

namespace cmd = link::cmd;

using namespace std::chrono_literals;

// A pod's monitor answers an empty line with its prompt within this.
constexpr auto kListen = 1s;

// The bench's own rule file, read after the system's serial rules (60-serial.rules) that make the by-id names.
constexpr char kBenchRuleFile[] = "/etc/udev/rules.d/61-brenmoor-bench.rules";

// Above the package's rule, which leaves the priority at udev's default 0.
constexpr int kBenchLinkPriority = 10;

QString Canonical(const std::string& device) { return QFileInfo(QString::fromStdString(device)).canonicalFilePath(); }

bool SameDevice(const std::string& a, const std::string& b) {
#ifdef Q_OS_WIN
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
#else
  const QString canonical = Canonical(a);
  return !canonical.isEmpty() && canonical == Canonical(b);
#endif
}

#ifdef Q_OS_UNIX
// Where udev keeps the links it makes for serial ports, besides its own rules' links in /dev.
constexpr const char* kLinkFolders[] = {"/dev", "/dev/serial/by-id", "/dev/serial/by-path"};

// The links in `folder` that lead to `canonical`.
std::vector<std::string> LinksTo(const QString& canonical, const QString& folder) {
  std::vector<std::string> links;
  if (canonical.isEmpty()) return links;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.isSymLink() && entry.canonicalFilePath() == canonical) links.push_back(entry.filePath().toStdString());
  }
  return links;
}

// Every name a program may have opened `device` by, so locked it under: the
// device itself, port 1 and the system's links that lead to it.
std::set<std::string> NamesOf(const std::string& device, const std::string& port1) {
  std::set<std::string> names{device};
  const QString canonical = Canonical(device);
  if (!canonical.isEmpty()) names.insert(canonical.toStdString());
  if (SameDevice(device, port1)) names.insert(port1);
  for (const char* folder : kLinkFolders) {
    for (std::string& linkName : LinksTo(canonical, folder)) names.insert(std::move(linkName));
  }
  return names;
}

std::string WhyForbidden(const std::string& device, int error) {
  std::string why = std::string("this user may not open it (") + std::strerror(error);
  if (error == EACCES) why += ": " + link::PermissionRemedy(device);
  return why + ")";
}
#endif

SerialPort FromInfo(const QSerialPortInfo& info) {
  SerialPort port;
#ifdef Q_OS_WIN
  port.device = info.portName().toStdString();
#else
  port.device = info.systemLocation().toStdString();
#endif
  port.description = info.description().toStdString();
  port.manufacturer = info.manufacturer().toStdString();
  port.serialNumber = info.serialNumber().toStdString();
  if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
  if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
#ifdef Q_OS_LINUX
  if (const auto links = LinksTo(Canonical(port.device), "/dev/serial/by-id"); !links.empty()) {
    port.byId = links.front();
  }
#endif
  return port;
}

// Whether a text may stand in a udev rule's quoted value as it is.
bool PlainValue(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
           c == '.' || c == ':' || c == '+';
  });
}

std::string Hex4(std::uint16_t value) { return QString::asprintf("%04x", value).toStdString(); }

}  // namespace

std::vector<SerialPort> SystemPorts() {
  std::vector<SerialPort> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports.push_back(FromInfo(info));
  return ports;
}

SerialPort PortNamed(const std::string& name) {
#ifdef Q_OS_UNIX
  // A bare name is a device in /dev, as the serial port library reads it;
  // a path stands for itself wherever the program runs.
  const QString given = QString::fromStdString(name);
  const std::string device =
      (given.contains('/') ? QFileInfo(given).absoluteFilePath() : "/dev/" + given).toStdString();
#else
  const std::string& device = name;
#endif
  for (SerialPort& port : SystemPorts()) {
    if (SameDevice(port.device, device)) {
      port.device = device;
      return port;
    }
  }
  SerialPort port;
  port.device = device;
  return port;
}

bool IsPort1(const std::string& device, const std::string& port1) { return SameDevice(device, port1); }

PortAccess AccessTo(const std::string& device, const std::string& port1) {
#ifdef Q_OS_UNIX
  for (const std::string& name : NamesOf(device, port1)) {
    if (const std::optional<link::LockHolder> holder = link::PortLockHolder(name)) {
      std::string why = link::InUseBy(holder);
      if (name != device) why += ", which opened it as " + name;
      return {false, why};
    }
  }
  if (::access(device.c_str(), R_OK | W_OK) != 0) {
    if (errno == ENOENT) return {false, "not there"};
    return {false, WhyForbidden(device, errno)};
  }
  return {true, "free"};
#else
  // Windows opens a port for one program at a time and keeps no lock file:
  // only an open tells. It sends nothing.
  static_cast<void>(port1);
  QSerialPort port;
  port.setPortName(QString::fromStdString(device));
  if (!port.open(QIODevice::ReadWrite)) {
    if (link::OpenFailure(port).kind == StatusKind::Busy) return {false, link::InUseBy(std::nullopt)};
    return {false, "cannot be opened (" + port.errorString().toStdString() + ")"};
  }
  return {true, "free"};
#endif
}

PodProbe ProbeForPod(const std::string& device) {
  PodProbe probe;
  link::PodLink line(device);
  static_cast<void>(line.Settings(cmd::kRunSettings));  // taken at the open, which reports a failure
  probe.opened = line.PortOpen(true);
  if (!probe.opened.ok()) return probe;
  line.Output(cmd::Line(""));
  const auto end = std::chrono::steady_clock::now() + kListen;
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    if (line.WaitForInput(std::chrono::ceil<std::chrono::milliseconds>(end - now))) probe.received += line.Input();
  }
  static_cast<void>(line.PortOpen(false));
  const std::string_view received = probe.received;
  probe.answered = received.ends_with(cmd::kReadyPrompt) || received.ends_with(cmd::kStoppedPrompt);
  return probe;
}

std::string Port1UdevRule(const SerialPort& port, const std::string& port1) {
  std::string match = "SUBSYSTEM==\"tty\", ";
  if (port.vendorId && port.productId && PlainValue(port.serialNumber)) {
    match += "ATTRS{idVendor}==\"" + Hex4(*port.vendorId) + "\", ATTRS{idProduct}==\"" + Hex4(*port.productId) +
             "\", ATTRS{serial}==\"" + port.serialNumber + "\", ";
  } else if (const QString byId = QFileInfo(QString::fromStdString(port.byId)).fileName();
             PlainValue(byId.toStdString())) {
    match += "SYMLINK==\"serial/by-id/" + byId.toStdString() + "\", ";
  } else {
    QString kernel = QFileInfo(Canonical(port.device)).fileName();
    if (kernel.isEmpty()) kernel = QFileInfo(QString::fromStdString(port.device)).fileName();
    match += "KERNEL==\"" + kernel.toStdString() + "\", ";
  }
  QString link = QString::fromStdString(port1);
  if (link.startsWith("/dev/")) link = link.mid(5);
  return match + "SYMLINK+=\"" + link.toStdString() +
         "\", OPTIONS+=\"link_priority=" + std::to_string(kBenchLinkPriority) + "\"";
}

std::string HowToMakePort1(const SerialPort& port, const std::string& port1) {
  if (IsPort1(port.device, port1)) return port.device + " is port 1 (" + port1 + ") already.\n";
#ifdef Q_OS_WIN
  const std::string name = port.description.empty() ? port.device : port.description + " (" + port.device + ")";
  return "To make " + port.device +
         " port 1 (COM1), in Device Manager (Win+X, Device Manager), under Ports (COM & LPT):\n"
         "  1. If a port there already is COM1, give that number up first: open the port, Port Settings, "
         "Advanced, and choose another COM Port Number.\n"
         "  2. Open " +
         name + ", Port Settings, Advanced, choose COM Port Number COM1 and press OK.\n";
#else
  // A station built for a device of its own has no link that a rule could move.
  if (const QFileInfo built(QString::fromStdString(port1)); built.exists() && !built.isSymLink()) {
    const std::string device = port.byId.empty() ? port.device : port.byId;
    return "Port 1 of this build is the device " + port1 +
           " itself, not a link: a station built with -DBRENMOOR_PORT1=" + device + " opens " + port.device + ".\n";
  }
  return "To make " + port.device + " port 1 (" + port1 +
         "), add this udev rule and load it:\n"
         "  echo '" +
         Port1UdevRule(port, port1) + "' | sudo tee " + kBenchRuleFile +
         "\n"
         "  sudo udevadm control --reload\n"
         "  sudo udevadm trigger --subsystem-match=tty\n"
         "Then ls -l " +
         port1 + " shows the link to it.\n";
#endif
}

void ListPorts(const std::vector<SerialPort>& ports, const std::string& port1, const Say& say) {
  if (ports.empty()) say("No serial port.\n");
  for (const SerialPort& port : ports) {
    say(port.device + (IsPort1(port.device, port1) ? ": port 1 now (" + port1 + ")\n" : "\n"));
    for (const auto& [label, value] : {std::pair{"description", port.description},
                                       {"maker", port.manufacturer},
                                       {"serial number", port.serialNumber},
                                       {"by-id", port.byId}}) {
      if (!value.empty()) say(std::string("  ") + label + ": " + value + "\n");
    }
    if (port.vendorId && port.productId) say("  USB ids: " + Hex4(*port.vendorId) + ":" + Hex4(*port.productId) + "\n");
    say("  " + AccessTo(port.device, port1).why + "\n");
  }
}

bool FindPod(const std::vector<SerialPort>& ports, const std::string& port1, const Say& say) {
  std::vector<const SerialPort*> found;
  for (const SerialPort& port : ports) {
    if (const PortAccess access = AccessTo(port.device, port1); !access.free) {
      say(port.device + ": not probed, " + access.why + "\n");
      continue;
    }
    const PodProbe probe = ProbeForPod(port.device);
    if (!probe.opened.ok()) {
      say(port.device + ": not probed, " + probe.opened.error + "\n");
    } else if (probe.answered) {
      say(port.device + ": the pod answered\n");
      found.push_back(&port);
    } else {
      say(port.device +
          (probe.received.empty() ? ": no answer within a second\n" : ": no pod's prompt in the answer\n"));
    }
  }
  if (found.empty()) say("No pod answered.\n");
  for (const SerialPort* port : found) {
    say("\n");
    say(HowToMakePort1(*port, port1));
  }
  return !found.empty();
}

}  // namespace brenmoor::ports
