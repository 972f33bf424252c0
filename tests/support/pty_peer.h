#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace brenmoor::testsupport {

// The far end of a pseudo-terminal, driven byte by byte by a test: for the
// link's own rules, where the simulated pod's manners would be in the way.
class PtyPeer {
 public:
  PtyPeer() {
    // Both ends stay out of the programs a test starts: one that outlived
    // the test would keep the pseudo-terminal alive.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[64];  // ptsname's own buffer is shared by the threads of a test
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("pty");
    }
    path_ = name;
    keeper_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0) throw std::runtime_error("pty: " + path_);
    termios raw{};
    ::tcgetattr(keeper_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(keeper_, TCSANOW, &raw);
  }
  ~PtyPeer() { HangUp(); }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& Path() const { return path_; }

  void Send(const std::string& text) const {
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::write(master_, text.data() + at, text.size() - at);
      if (n <= 0) throw std::runtime_error("pty write");
      at += static_cast<std::size_t>(n);
    }
  }

  // Reads until `count` characters came or nothing came for `quiet`.
  std::string Receive(std::size_t count, std::chrono::milliseconds quiet = std::chrono::milliseconds(2000)) const {
    std::string text;
    char buffer[4096];
    while (text.size() < count) {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(quiet.count())) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  // The speed the far side set, as seen from here.
  speed_t Speed() const {
    termios settings{};
    ::tcgetattr(master_, &settings);
    return ::cfgetospeed(&settings);
  }

  // Hangs the line up as a pulled-out adapter does, but the device stays
  // and can be opened again. False where the system does not allow it (it
  // needs administrator rights).
  bool HangUpLine() const { return ::ioctl(keeper_, TIOCVHANGUP) == 0; }

  // The line as a program that opens it for itself alone (TIOCEXCL) holds it.
  void HoldExclusively() const { ::ioctl(keeper_, TIOCEXCL); }

  void HangUp() {
    for (int* fd : {&master_, &keeper_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  int master_ = -1;
  int keeper_ = -1;
  std::string path_;
};

}  // namespace brenmoor::testsupport
