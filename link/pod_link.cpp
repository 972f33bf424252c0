#include "link/pod_link.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <thread>

#include "link/device_link.h"
#include "link/open_failure.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "link/device_gone.h"
#include "link/output_drain.h"
#endif

namespace brenmoor::link {
namespace {

// How long a dead line sleeps per call: short enough to notice a line that
// comes back, long enough to cost nothing.
constexpr std::chrono::milliseconds kDeadLineSlice(20);

QSerialPort::Parity ToQtParity(char parity) {
  switch (parity) {
    case 'e':
      return QSerialPort::EvenParity;
    case 'o':
      return QSerialPort::OddParity;
    case 'm':
      return QSerialPort::MarkParity;
    case 's':
      return QSerialPort::SpaceParity;
    default:
      return QSerialPort::NoParity;
  }
}

#ifdef Q_OS_LINUX
// USB serial adapters hold received characters for up to 16 ms unless asked
// not to. Devices without the request (a UART, a pseudo-terminal) refuse it;
// that is fine, they have no such delay.
void RequestLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}
#endif

#ifdef Q_OS_LINUX
// The device numbers of the pseudo-terminals' program ends (/dev/pts/N).
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;

// A pseudo-terminal's number goes to the next one anybody makes as soon as
// both its ends are closed, and the serial port library removes the lock
// file named after the number only after it closed the device: a line whose
// far end had gone first would, for that moment, leave the next program's
// new pseudo-terminal locked. The device is held open here, from before the
// port's open (which makes the device exclusive) until its lock file is gone.
// -1 for any other device.
int HoldPseudoTerminal(const std::string& device) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return -1;
  const unsigned major = ::major(status.st_rdev);
  if (major < kPtySlaveMajor || major >= kPtySlaveMajor + kPtySlaveMajors) return -1;
  return ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}
#endif

#ifdef Q_OS_WIN
// The port's output queue as ClearCommError reports it. FlushFileBuffers
// cannot stand in: it returns once the driver has the characters, not once
// they are on the wire.
class CommOutputQueue final : public OutputQueue {
 public:
  explicit CommOutputQueue(HANDLE port) : port_(port) {}
  QueueLook Look() override {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port_, &errors, &status)) return {0, static_cast<std::uint32_t>(::GetLastError())};
    return {static_cast<std::uint32_t>(status.cbOutQue), 0};
  }

 private:
  HANDLE port_;
};

DrainEnd DrainCommOutput(HANDLE port, int baud, std::chrono::milliseconds limit) {
  CommOutputQueue queue(port);
  return DrainOutputQueue(queue, std::chrono::microseconds(kBitsPerCharacter * 1'000'000 / std::max(baud, 1)), limit);
}

// Whether the system refuses the port's status because its device is not
// there. Qt reports a refused write as a mere WriteError for some of these
// codes (ERROR_NOT_READY, ERROR_GEN_FAILURE), so the system is asked itself.
bool CommStatusSaysGone(HANDLE port) { return IsDeviceGoneError(CommOutputQueue(port).Look().refusal); }
#endif

void SleepSlice(std::chrono::milliseconds timeout) { std::this_thread::sleep_for(std::min(timeout, kDeadLineSlice)); }

// Whether the device behind the line is gone: hung up (the far end closed,
// an adapter pulled out) or in error, after which the line only ever reads
// end-of-file. On Unix the system's own poll says so; the port's
// ResourceError there also stands for a driver queue that is merely full
// (EAGAIN), so it proves nothing by itself. On Windows Qt's ResourceError
// stands for ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED and the like; the
// system's status of the port tells the rest.
bool DeviceGone(const QSerialPort& port) {
#ifdef Q_OS_UNIX
  pollfd line{static_cast<int>(port.handle()), POLLIN, 0};
  return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#elif defined(Q_OS_WIN)
  return port.error() == QSerialPort::ResourceError || CommStatusSaysGone(port.handle());
#else
#error "no way to tell a dead line on this platform"
#endif
}

// Whether Qt still counts characters of a write the system refused. On
// Windows it keeps them but never sends them again: nothing would come of
// waiting for them.
bool HoldsRefusedWrite(const QSerialPort& port) {
#ifdef Q_OS_WIN
  return port.error() == QSerialPort::WriteError || port.error() == QSerialPort::ResourceError;
#else
  static_cast<void>(port);
  return false;
#endif
}

}  // namespace

PodLink::PodLink(std::string device, Clock& lineClock) : device_(std::move(device)), pacer_(lineClock) {}

PodLink::~PodLink() {
  port_.reset();
  ReleaseNumber();
}

void PodLink::ReleaseNumber() {
#ifdef Q_OS_UNIX
  if (numberHold_ >= 0) ::close(numberHold_);
#endif
  numberHold_ = -1;
}

bool PodLink::IsOpen() const { return port_ && port_->isOpen(); }

Status PodLink::PortOpen(bool open) {
  if (IsOpen() == open) return {};
  hangUpWatch_ = nullptr;
  port_.reset();  // closed, or closed already when its device went away
  ReleaseNumber();
  if (!open) return {};

#ifdef Q_OS_LINUX
  numberHold_ = HoldPseudoTerminal(device_);
#endif
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(QString::fromStdString(device_));
  port->setReadBufferSize(kReceiveBuffer);
  if (!port->open(QIODevice::ReadWrite)) {
    Status failed = OpenFailure(*port);
    failed.error = "Cannot open serial port " + device_ + WhereItLeads(device_) + ": " + failed.error;
    port.reset();
    ReleaseNumber();
    return failed;
  }
  port_ = std::move(port);
  if (Status applied = ApplySettings(); !applied.ok()) {
    port_.reset();
    ReleaseNumber();
    return applied;
  }
#ifdef Q_OS_LINUX
  RequestLowLatency(static_cast<int>(port_->handle()));
#endif
  WatchForHangUp();
  return {};
}

// Between operations the line is watched by the thread's event loop, and a
// gone device keeps telling it that the line is readable: closed there, the
// line stops waking the thread.
void PodLink::WatchForHangUp() {
  QSerialPort* port = port_.get();
#ifdef Q_OS_UNIX
  // A hang-up wakes an exception watch too, where the port's own read watch
  // would only read end-of-file, again and again.
  hangUpWatch_ = new QSocketNotifier(port->handle(), QSocketNotifier::Exception, port);
  QObject::connect(hangUpWatch_, &QSocketNotifier::activated, port, [this] { CloseIfGone(); });
#else
  // The port says its device went away; it is closed once the port's own
  // handling is over, not inside it.
  QObject::connect(port, &QSerialPort::errorOccurred, port, [this, port](QSerialPort::SerialPortError error) {
    if (error == QSerialPort::ResourceError) {
      QMetaObject::invokeMethod(
          port, [this] { CloseIfGone(); }, Qt::QueuedConnection);
    }
  });
#endif
}

void PodLink::CloseIfGone() {
  if (!IsOpen()) return;
  if (DeviceGone(*port_)) CloseDead();
}

void PodLink::CloseDead() {
  if (hangUpWatch_) hangUpWatch_->setEnabled(false);  // its descriptor is about to go
  port_->close();
  ReleaseNumber();
}

Status PodLink::Settings(std::string_view text) {
  const LineSettings next = ParseSettings(text);
  CloseIfGone();
  // Drained at the speed the waiting characters were written at.
  if (IsOpen()) DrainTransmitter();
  settings_ = next;
  if (!IsOpen()) return {};
  return ApplySettings();
}

Status PodLink::ApplySettings() {
  const bool applied = port_->setBaudRate(settings_.baud) && port_->setParity(ToQtParity(settings_.parity)) &&
                       port_->setDataBits(static_cast<QSerialPort::DataBits>(settings_.dataBits)) &&
                       port_->setStopBits(settings_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                       port_->setFlowControl(QSerialPort::NoFlowControl);
  if (applied) return {};
  return {"Cannot set " + FormatSettings(settings_) + " on serial port " + device_ + ": " +
          port_->errorString().toStdString()};
}

void PodLink::DrainTransmitter() {
  pacer_.AwaitLineIdle();
  while (!HoldsRefusedWrite(*port_) && port_->bytesToWrite() > 0 &&
         port_->waitForBytesWritten(static_cast<int>(StallLimit().count()))) {
  }
#ifdef Q_OS_UNIX
  while (::tcdrain(static_cast<int>(port_->handle())) != 0 && errno == EINTR) {
  }
#elif defined(Q_OS_WIN)
  if (DrainCommOutput(port_->handle(), settings_.baud, StallLimit()) == DrainEnd::kDeviceGone) CloseDead();
#endif
}

// A write that makes no progress for this long is on a stalled or dead line.
// The driver may hold several KiB, which takes a minute to leave at 1200 baud.
std::chrono::milliseconds PodLink::StallLimit() const {
  constexpr long long kDriverQueueChars = 8192;
  return std::chrono::milliseconds(2000 + kDriverQueueChars * kBitsPerCharacter * 1000 / settings_.baud);
}

bool PodLink::Output(std::string_view text) {
  if (!IsOpen()) return false;
  if (text.empty()) return true;
  pacer_.BeforeWrite(text.size(), settings_.baud);
  const auto size = static_cast<qint64>(text.size());
  const int stall = static_cast<int>(StallLimit().count());
  port_->clearError();  // what the system says of this write alone
  bool written = port_->write(text.data(), size) == size;
  while (written && port_->bytesToWrite() > 0) written = port_->waitForBytesWritten(stall);
  if (!written) CloseIfGone();
  if (written) written_ += size;
  return written;
}

std::int16_t PodLink::InBufferCount() {
  if (!IsOpen()) return 0;
  // Characters still in the driver count too: pull them in without waiting.
  if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(0)) CloseIfGone();
  if (!IsOpen()) return 0;
  return static_cast<std::int16_t>(std::min<qint64>(port_->bytesAvailable(), INT16_MAX));
}

std::string PodLink::Input() {
  if (!IsOpen()) return {};
  const QByteArray data = port_->readAll();
  taken_ += data.size();
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

bool PodLink::WaitForInput(std::chrono::milliseconds timeout) {
  if (!IsOpen()) {
    std::this_thread::sleep_for(timeout);  // nothing can arrive on a closed line
    return false;
  }
  if (port_->bytesAvailable() > 0) return true;
  port_->clearError();
  if (port_->waitForReadyRead(static_cast<int>(timeout.count()))) return true;
  CloseIfGone();
  if (!IsOpen()) return false;
  const auto error = port_->error();
  if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) SleepSlice(timeout);
  return false;
}

}  // namespace brenmoor::link
