#include "sim/sim_pod.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "link/line_settings.h"

namespace brenmoor::sim {
namespace {

constexpr std::size_t kPieceSize = 3;  // split replies: characters per piece
constexpr auto kPiecePause = std::chrono::milliseconds(2);

int SpeedToBaud(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("simulated pod: ") + what + ": " + std::strerror(errno));
}

}  // namespace

SimPod::SimPod(PodConfig config) : config_(config), monitor_(std::move(config)) {
  // The pod's ends stay out of programs started here, from the start: another
  // thread may start one at any moment.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("grantpt");
  char name[64];  // ptsname's own buffer is shared by the threads that make pods
  if (::ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname");
  devicePath_ = name;
  slave_ = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open slave");
  // Raw from the start, so nothing the pod sends is echoed back to it while
  // the program has the line closed.
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::cfsetspeed(&raw, B9600);
  ::tcsetattr(slave_, TCSANOW, &raw);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC) != 0) Fail("pipe");
  server_ = std::thread([this] { Serve(); });
}

SimPod::~SimPod() {
  Stop();
  for (int fd : {slave_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void SimPod::Stop() {
  if (!server_.joinable()) return;
  stopping_ = true;
  const char byte = 0;
  [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
  server_.join();
  if (!hungUp_) HangUp();
}

void SimPod::PressReset() {
  {
    std::lock_guard lock(mutex_);
    monitor_.PressReset();
  }
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
}

// The slave's termios as the program set it: the master side reports them.
int SimPod::CurrentLineSpeed() const {
  termios settings{};
  if (::tcgetattr(master_, &settings) != 0) return 0;
  return SpeedToBaud(::cfgetospeed(&settings));
}

void SimPod::Serve() {
  char buffer[4096];
  while (!stopping_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    busy_ = true;
    if (fds[1].revents & POLLIN) {
      [[maybe_unused]] auto drained = ::read(wake_[0], buffer, sizeof buffer);
    }
    const auto busyFrom = std::chrono::steady_clock::now();
    std::uint64_t taken = 0;
    if ((fds[0].revents & POLLIN) && config_.readLineSpeed) {
      TakeAtLineSpeed();
    } else if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0 && config_.paceLineSpeed) {
        FeedPaced(std::string_view(buffer, static_cast<std::size_t>(n)), CurrentLineSpeed());
      } else if (n > 0) {
        const int baud = CurrentLineSpeed();
        std::lock_guard lock(mutex_);
        monitor_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), baud);
      }
      if (n > 0) taken = static_cast<std::uint64_t>(n);
    }
    SendPending();
    answered_ += taken;  // after their answers went out
    lineIdleAt_ = lineFree_.time_since_epoch().count();
    busySeconds_ = busySeconds_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - busyFrom).count();
    busy_ = false;
    bool hangUp = false;
    {
      std::lock_guard lock(mutex_);
      hangUp = monitor_.HangUpDue();
    }
    if (hangUp) {
      HangUp();
      return;
    }
  }
}

// Each character is taken when its last bit would have arrived, counted from
// when the program wrote it (as good as when it was read here) or from when
// the line was free. Deadlines are absolute, so no oversleep adds up.
void SimPod::FeedPaced(std::string_view chars, int baud) {
  using namespace std::chrono;
  const auto charTime =
      duration_cast<steady_clock::duration>(duration<double>(double{link::kBitsPerCharacter} / std::max(baud, 1)));
  const auto start = std::max(steady_clock::now(), lineFree_);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    lineFree_ = start + charTime * static_cast<long>(i + 1);
    std::this_thread::sleep_until(lineFree_);
    std::string answer;
    {
      std::lock_guard lock(mutex_);
      monitor_.Feed(chars.substr(i, 1), baud);
      answer = monitor_.TakeOutput();
    }
    lineSeconds_ = lineSeconds_ + duration<double>(charTime).count();
    if (!answer.empty()) SendPaced(answer);
  }
}

// One character at a time, each taken when its last bit would have arrived.
// A character already queued when the one before it was taken follows that
// one back to back, at the speed the line had then, on absolute deadlines so
// that no oversleep adds up; when the queue is empty the line is idle, and
// the next character is counted from when it comes (as good as when it was
// written). Each is stamped with the time it is due on the line.
void SimPod::TakeAtLineSpeed() {
  using namespace std::chrono;
  auto due = steady_clock::now();
  for (bool more = Queued() > 0; more && !stopping_;) {
    const int baud = std::max(CurrentLineSpeed(), 1);
    const auto charTime =
        duration_cast<steady_clock::duration>(duration<double>(double{link::kBitsPerCharacter} / baud));
    due += charTime;
    std::this_thread::sleep_until(due);
    char c = 0;
    if (::read(master_, &c, 1) != 1) return;
    lineSeconds_ = lineSeconds_ + duration<double>(charTime).count();
    TakeOne(c, baud, due);
    more = Queued() > 0;
    // The line runs both ways at once: an answer does not hold up what comes
    // in, which is taken on its own schedule once the answer is out.
    SendPending();
    ++answered_;
  }
}

int SimPod::Queued() const {
  int queued = 0;
  return ::ioctl(master_, FIONREAD, &queued) == 0 ? queued : 0;
}

void SimPod::TakeOne(char c, int baud, std::chrono::steady_clock::time_point at) {
  std::lock_guard lock(mutex_);
  const std::size_t records = monitor_.Load().types.size();
  const std::size_t commands = monitor_.Commands().size();
  monitor_.Feed(std::string_view(&c, 1), baud);
  if (monitor_.Load().types.size() > records) recordsTakenAt_.push_back(at);
  if (monitor_.Load().types.size() < records) recordsTakenAt_.clear();  // a new "load"
  if (monitor_.Commands().size() > commands) commandsTakenAt_.push_back(at);
}

// An answer starts after the pod's delay and goes out a character at a time.
void SimPod::SendPaced(const std::string& text) {
  using namespace std::chrono;
  const int baud = std::max(CurrentLineSpeed(), 1);
  const auto charTime = duration_cast<steady_clock::duration>(duration<double>(double{link::kBitsPerCharacter} / baud));
  const auto delay = microseconds(config_.answerDelayMicros);
  const auto start = std::max(steady_clock::now(), lineFree_) + delay;
  for (std::size_t i = 0; i < text.size(); ++i) {
    lineFree_ = start + charTime * static_cast<long>(i + 1);
    std::this_thread::sleep_until(lineFree_);
    WriteAll(text.substr(i, 1));
  }
  lineSeconds_ = lineSeconds_ + duration<double>(delay + charTime * static_cast<long>(text.size())).count();
}

void SimPod::SendPending() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = monitor_.TakeOutput();
  }
  if (config_.paceLineSpeed && !text.empty()) return SendPaced(text);
  if (!config_.splitReplies) return WriteAll(text);
  for (std::size_t at = 0; at < text.size(); at += kPieceSize) {
    WriteAll(text.substr(at, kPieceSize));
    std::this_thread::sleep_for(kPiecePause);
  }
}

void SimPod::WriteAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && !stopping_) {
    const ssize_t n = ::write(master_, text.data() + at, text.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      sent_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd out{master_, POLLOUT, 0};
    ::poll(&out, 1, 50);
  }
}

// The line goes dead for the program: closing the master hangs up every
// slave. Our own slave stays open until the pod is gone, which keeps the
// pseudo-terminal's number from being handed to another pod meanwhile: the
// program may still hold the dead line, and with it the number's lock file.
void SimPod::HangUp() {
  hungUp_ = true;
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// A pseudo-terminal hands written characters on from a kernel work queue,
// so an empty queue is trusted only once it has stayed empty a while.
void SimPod::Settle() const {
  constexpr int kQuietChecks = 5;  // a millisecond apart
  int quiet = 0;
  for (int tries = 0; tries < 1000 && quiet < kQuietChecks && !hungUp_; ++tries) {
    int pending = 0;
    if (::ioctl(master_, FIONREAD, &pending) != 0) return;
    quiet = pending == 0 && !busy_ ? quiet + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::chrono::steady_clock::time_point SimPod::WaitUntilLineIdle() const {
  for (;;) {
    Settle();
    if (!busy_) break;
  }
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lineIdleAt_.load()));
}

std::vector<std::chrono::steady_clock::time_point> SimPod::RecordsTakenAt() const {
  Settle();
  std::lock_guard lock(mutex_);
  return recordsTakenAt_;
}

std::vector<std::chrono::steady_clock::time_point> SimPod::CommandsTakenAt() const {
  Settle();
  std::lock_guard lock(mutex_);
  return commandsTakenAt_;
}

std::vector<Received> SimPod::Transcript() const {
  Settle();
  std::lock_guard lock(mutex_);
  return monitor_.Transcript();
}

std::vector<Command> SimPod::Commands() const {
  Settle();
  std::lock_guard lock(mutex_);
  return monitor_.Commands();
}

void SimPod::ForgetTranscript() {
  Settle();
  std::lock_guard lock(mutex_);
  monitor_.ForgetTranscript();
  commandsTakenAt_.clear();
}

std::size_t SimPod::WrongSpeedCharacters() const {
  Settle();
  std::lock_guard lock(mutex_);
  return monitor_.WrongSpeedCharacters();
}

int SimPod::LineSpeed() const { return hungUp_ ? 0 : CurrentLineSpeed(); }

bool SimPod::HungUp() const { return hungUp_; }

bool SimPod::FaultBegun() const {
  if (hungUp_) return true;
  if (config_.silentFrom == 0) return false;
  std::lock_guard lock(mutex_);
  return monitor_.CommandsSoFar() >= config_.silentFrom;
}

double SimPod::BusySeconds() const { return busySeconds_; }

std::vector<std::uint8_t> SimPod::Eeprom() const {
  Settle();
  std::lock_guard lock(mutex_);
  const auto& image = monitor_.Target().Mcu().Eeprom();
  return {image.begin(), image.end()};
}

// In slices of the board's time, so that the pod answers meanwhile as it
// would beside a running target.
std::vector<WatchedEvent> SimPod::RunTarget(double seconds) {
  constexpr double kSlice = 0.01;
  Chip& chip = monitor_.Target().Mcu();
  {
    std::lock_guard lock(mutex_);
    chip.PowerUp();
  }
  for (double until = kSlice;; until += kSlice) {
    std::lock_guard lock(mutex_);
    if (chip.Halted() || chip.Stopped() || chip.Seconds() >= seconds) break;
    chip.RunUntilSeconds(std::min(until, seconds));
  }
  std::lock_guard lock(mutex_);
  return EventsOf(chip);
}

LoadReport SimPod::Load() const {
  Settle();
  std::lock_guard lock(mutex_);
  return monitor_.Load();
}

}  // namespace brenmoor::sim
