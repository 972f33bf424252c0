#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>

#include "boardtest/run.h"
#include "link/pod_link.h"
#include "ui/form1.h"
#include "ui/window_view.h"

namespace brenmoor::ui {

// The window with its pod link and the thread that runs the tests. The link
// lives on the run thread from its first open to its last close; the window
// stays on its own and keeps repainting while a run waits on the pod.
class RunHost final : public QObject {
  Q_OBJECT

 public:
  // `interconnect`: each run takes the interconnect step, and the window
  // shows its status line.
  RunHost(std::string device, std::string programFolder, bool interconnect = false);
  ~RunHost() override;

  // Opens the line as the window loads. False, with the reason shown to the
  // operator, when it cannot be opened: the program then ends.
  bool Load();

  Form1& Window() { return form_; }
  bool Running() const { return form_.Running(); }
  // The exit status after a failed Load: 1.
  int ExitStatus() const { return exitStatus_; }
  // The station's switches: the EEPROM read back after each download, and
  // the board's serial number asked for before each run.
  void SetSwitches(bool verify, bool askBoard) {
    verify_ = verify;
    askBoard_ = askBoard;
  }
  // Adds a line of the station's own to the window's log and to stderr, from
  // any thread: what happened to a run's record.
  void Tell(const std::string& line);
  // Once the event loop has ended: lets a run that asked for the end return,
  // closes the line, emits runFinished for that run, and gives the program's
  // exit status (the event loop's, or 1 after a failure of the platform).
  int Shutdown(int loopStatus);

 signals:
  void runStarted();
  void runFinished(const brenmoor::boardtest::RunOutcome& outcome);

 private:
  void StartRun();
  void FinishRun(const boardtest::RunOutcome& outcome);

  Form1 form_;
  WindowView view_;
  QThread thread_;
  QObject worker_;  // lives on thread_: the context of the run's jobs
  std::unique_ptr<link::PodLink> link_;
  std::string programFolder_;
  bool interconnect_;
  std::atomic<int> exitStatus_{0};
  bool verify_ = false;
  bool askBoard_ = false;
};

}  // namespace brenmoor::ui
