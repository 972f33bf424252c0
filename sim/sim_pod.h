#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board.h"
#include "sim/chip/board_watch.h"
#include "sim/monitor.h"

namespace brenmoor::sim {

// A simulated BDM pod with its target board, served on the master side of a
// pseudo-terminal. The program opens the slave side (DevicePath) as it would
// open a serial port. The pod reads at once (or at the line's speed, by
// configuration), stamps every character with the line speed in force when it
// arrived, and answers as its monitor would.
class SimPod {
 public:
  explicit SimPod(PodConfig config = {});
  ~SimPod();
  SimPod(const SimPod&) = delete;
  SimPod& operator=(const SimPod&) = delete;

  // The slave side of the pseudo-terminal, for PodLink.
  const std::string& DevicePath() const { return devicePath_; }

  // The operator presses the pod's reset button.
  void PressReset();

  // What the accessors below report covers everything the program has
  // written so far: they first wait (up to a second) until the pod has read
  // and handled all that the line holds.

  // Everything received so far, in order, with the line speed of each piece.
  std::vector<Received> Transcript() const;
  // The command lines received so far (and the dialogue's "1").
  std::vector<Command> Commands() const;
  // Drops the transcript and the commands recorded so far (long soaks).
  void ForgetTranscript();
  // Characters that arrived at another speed than the pod's own.
  std::size_t WrongSpeedCharacters() const;
  // The line speed the program last set, as the pod sees it.
  int LineSpeed() const;
  // Time the pod spent handling what it received and sending its answers.
  double BusySeconds() const;
  // With paceLineSpeed (and readLineSpeed): the time the line and the pod's
  // answer delays took for exactly the characters that crossed, both ways.
  double LineSeconds() const { return lineSeconds_; }
  // With paceLineSpeed: blocks until the pod has taken every character the
  // line holds and sent its last answer; returns when that was.
  std::chrono::steady_clock::time_point WaitUntilLineIdle() const;
  // With readLineSpeed: when the last character of each record after "load"
  // was taken, in the order of the records.
  std::vector<std::chrono::steady_clock::time_point> RecordsTakenAt() const;
  // With readLineSpeed: when the CR of each command line was taken, in the
  // order of Commands().
  std::vector<std::chrono::steady_clock::time_point> CommandsTakenAt() const;
  // Characters the pod has taken off the line and answered, and characters
  // it has sent, so far: counted as they happen, without waiting. Once it
  // has answered all that a link wrote, and the link has taken all it sent,
  // nothing more is on its way to that link.
  std::uint64_t CharactersAnswered() const { return answered_; }
  std::uint64_t CharactersSent() const { return sent_; }
  // Whether the pod hung up (by configuration).
  bool HungUp() const;
  // Whether the configured silence or hang-up has begun: its command has
  // arrived, so nothing the program waits for comes any more. Does not wait
  // for the line to be quiet.
  bool FaultBegun() const;
  // The target's EEPROM and what the pod made of the download.
  std::vector<std::uint8_t> Eeprom() const;
  LoadReport Load() const;
  // Powers the target board up on what its EEPROM holds now and runs it for
  // `seconds`, or until the pod's "stop" or "reset" halts it, and tells what
  // it showed (WatchBoard): the board after a download.
  std::vector<WatchedEvent> RunTarget(double seconds);

  // Stops serving and closes the pseudo-terminal.
  void Stop();

 private:
  void Serve();
  void SendPending();
  void FeedPaced(std::string_view chars, int baud);
  void TakeAtLineSpeed();
  int Queued() const;
  void TakeOne(char c, int baud, std::chrono::steady_clock::time_point at);
  void SendPaced(const std::string& text);
  void WriteAll(const std::string& text);
  void HangUp();
  void Settle() const;
  int CurrentLineSpeed() const;

  PodConfig config_;
  int master_ = -1;
  int slave_ = -1;  // held open so the line survives the program closing it
  int wake_[2] = {-1, -1};
  std::string devicePath_;

  mutable std::mutex mutex_;
  Monitor monitor_;  // guarded by mutex_
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<double> busySeconds_{0};
  std::atomic<bool> busy_{false};           // reading or answering
  std::atomic<std::uint64_t> answered_{0};  // taken, and their answers sent
  std::atomic<std::uint64_t> sent_{0};
  std::chrono::steady_clock::time_point lineFree_{};           // paced: when the line is next idle
  std::atomic<std::chrono::steady_clock::rep> lineIdleAt_{0};  // lineFree_, for other threads
  std::atomic<double> lineSeconds_{0};
  std::vector<std::chrono::steady_clock::time_point> recordsTakenAt_;   // guarded by mutex_
  std::vector<std::chrono::steady_clock::time_point> commandsTakenAt_;  // guarded by mutex_
  std::thread server_;
};

}  // namespace brenmoor::sim
