#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "boardtest/demo_download.h"
#include "boardtest/run.h"
#include "link/pod_link.h"
#include "sim/sim_pod.h"
#include "support/clocks.h"
#include "support/recording_view.h"
#include "support/settled_clock.h"

namespace brenmoor::testsupport {

// Waits, ten seconds at most, for the pod's thread to take every character
// the link wrote: a run returns as soon as it has written its last, and a
// busy machine may leave the pod well behind.
inline void AwaitPodTookAll(const sim::SimPod& pod, const link::PodLink& line) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pod.CharactersAnswered() < static_cast<std::uint64_t>(line.CharactersWritten()) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Ticked {
  bool loadDemo = false;
  bool h1 = false;
  bool h2 = false;
};

// A test station: the simulated pod and board on a pseudo-terminal, the real
// link to it, a recording window and a program folder for the demo file.
struct Station {
  explicit Station(const sim::PodConfig& config = {}, Ticked ticked = {})
      : pod(config),
        line(pod.DevicePath(), config.readLineSpeed || config.paceLineSpeed ? link::DefaultClock() : skipping),
        view(ticked.loadDemo, ticked.h1, ticked.h2) {}

  boardtest::RunOutcome Run(link::Clock& clock = link::DefaultClock()) {
    return boardtest::TestRun(
        line, view,
        {&clock, folder.path().toStdString(), board, verify, boardtest::BoardSource::CommandLine, interconnect});
  }

  // Puts a demo file with exactly `content` in the program folder.
  void WriteDemoFile(const std::string& content) const {
    std::ofstream(boardtest::DemoFilePath(folder.path().toStdString()), std::ios::binary) << content;
  }

  // The command lines the pod received, without the speeds.
  std::vector<std::string> CommandTexts() const {
    std::vector<std::string> texts;
    for (const auto& command : pod.Commands()) texts.push_back(command.text);
    return texts;
  }

  // Everything the pod received while the line ran at `baud`, joined.
  std::string ReceivedAt(int baud) const {
    std::string text;
    for (const auto& piece : pod.Transcript()) {
      if (piece.baud == baud) text += piece.text;
    }
    return text;
  }

  // Everything the pod received, at whatever speed it took it. The simulated
  // pod tells a character's speed by the line's setting when it reads it, so
  // characters it reads late, after a change of speed, are told at the new
  // one: a test of what was sent, not of its speed, reads this.
  std::string Received() const {
    std::string text;
    for (const auto& piece : pod.Transcript()) text += piece.text;
    return text;
  }

  void AwaitPodTookAll() const { testsupport::AwaitPodTookAll(pod, line); }

  int CountCommands(const std::string& text) const {
    int n = 0;
    for (const auto& command : pod.Commands()) n += command.text == text;
    return n;
  }

  // What the run is given besides the window's boxes.
  bool verify = false;
  std::string board;
  bool interconnect = false;  // the interconnect step after the pairs
  sim::SimPod pod;
  // The line keeps pace in real time with a pod that reads at the line's
  // speed, and skips its waits with one that reads at once.
  SkippingClock skipping;
  link::PodLink line;
  // For a run's waits: real time while an answer may still come, however
  // busy the machine, and over at once when none can.
  SettledClock settled{pod, line};
  RecordingView view;
  QTemporaryDir folder;
};

}  // namespace brenmoor::testsupport
