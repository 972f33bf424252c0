#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/clock.h"
#include "link/line_pacer.h"
#include "link/line_settings.h"
#include "status/status.h"

class QSerialPort;
class QSocketNotifier;

namespace brenmoor::link {

// The serial line to the BDM pod. Its operations are the program's whole use
// of the line: open or close, set speed and framing, write, count and take
// what has arrived. It keeps no state beyond open or closed and the settings;
// received characters wait in the driver until Input takes them.
//
// A line whose device is gone (the pod hung up, the adapter was pulled out,
// the line reports an I/O error or reads end-of-file; on Windows, a write or
// a look at the port that the system refuses for want of its device) is
// closed at once, be it in an operation or while its thread idles in its
// event loop: it then reads as a silent pod, takes no more writes and costs
// nothing until the next PortOpen.
//
// Not thread-safe: one thread opens, uses and closes it (a run's thread).
class PodLink {
 public:
  // Receive buffer of the line: the driver holds the rest of a flood until read.
  static constexpr int kReceiveBuffer = 1024;

  // `lineClock` times the writes' pacing (a test may make it skip the waits).
  explicit PodLink(std::string device, Clock& lineClock = DefaultClock());
  ~PodLink();
  PodLink(const PodLink&) = delete;
  PodLink& operator=(const PodLink&) = delete;

  // Opens the line with the current settings (true) or closes it (false);
  // either is a no-op when the line is already so. Closing drops whatever
  // was received and not yet taken. A failed open names the device, where
  // it leads when it is a link (WhereItLeads), and the reason, and has its
  // kind (OpenFailure): a port held by another program says so (with its
  // process id where the lock file gives one), a port the user may not open
  // names the remedy.
  [[nodiscard]] Status PortOpen(bool open);
  bool IsOpen() const;

  // Sets the line's speed and framing, "speed,parity,data,stop". A closed
  // line keeps them for the next open; an open one first waits until
  // everything written has had its time on the wire and has left the driver
  // (tcdrain), so no character written at one speed goes out at the other.
  // A malformed string throws std::invalid_argument.
  [[nodiscard]] Status Settings(std::string_view settings);
  const LineSettings& CurrentSettings() const { return settings_; }

  // Writes the characters exactly as given, adding nothing, and returns
  // once the driver has taken every one of them. Keeps pace with the
  // line: the write waits (asleep) until the characters written before it
  // have had their time on the wire at the line's speed, 10 bits each, so a
  // writer is never more than one write ahead of the wire, whatever the
  // driver would hold. A pseudo-terminal drains at once, so the pacing goes
  // by time alone. False when the line is closed, dead (a pulled-out
  // adapter) or stalled; the pod then simply reads as silent to whoever
  // waits for its answer.
  bool Output(std::string_view text);

  // Sleeps until the characters written so far have had their time on the
  // wire. An Output right after it is booked from that moment, so a writer
  // that waits for its turn before each write keeps to one schedule.
  void AwaitTurn() { pacer_.AwaitTurn(); }

  // How many received characters are waiting to be taken (at most 32767).
  std::int16_t InBufferCount();

  // Takes and returns every waiting character, byte for byte.
  std::string Input();

  // Blocks until a character is waiting or `timeout` has passed; true when one
  // is waiting. A closed line sleeps out the timeout; a line in error, where
  // the system answers at once every time, sleeps in short slices, so a
  // caller never spins.
  bool WaitForInput(std::chrono::milliseconds timeout);

  const std::string& Device() const { return device_; }

  // Characters the driver took from Output, and characters Input handed
  // out, since the link was made: for whoever watches the line from outside
  // (a test's clock tells from them whether an answer is still on its way).
  std::int64_t CharactersWritten() const { return written_; }
  std::int64_t CharactersTaken() const { return taken_; }

 private:
  Status ApplySettings();
  void WatchForHangUp();
  void CloseIfGone();
  void CloseDead();
  void ReleaseNumber();
  void DrainTransmitter();
  std::chrono::milliseconds StallLimit() const;

  std::string device_;
  LineSettings settings_;                   // 9600,n,8,1 until told otherwise
  std::unique_ptr<QSerialPort> port_;       // kept, closed, after its device went away
  QSocketNotifier* hangUpWatch_ = nullptr;  // owned by port_
  int numberHold_ = -1;                     // a pseudo-terminal's device, held while port_ may hold its lock
  LinePacer pacer_;
  std::int64_t written_ = 0;
  std::int64_t taken_ = 0;
};

}  // namespace brenmoor::link
