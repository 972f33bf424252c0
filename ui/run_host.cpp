#include "ui/run_host.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <optional>

#include "ui/board_box.h"

namespace brenmoor::ui {

RunHost::RunHost(std::string device, std::string programFolder, bool interconnect)
    : form_(interconnect),
      view_(form_),
      link_(std::make_unique<link::PodLink>(std::move(device))),
      programFolder_(std::move(programFolder)),
      interconnect_(interconnect) {
  thread_.setObjectName("run");
  worker_.moveToThread(&thread_);
  thread_.start();
  connect(&form_, &Form1::testRequested, this, &RunHost::StartRun);
  connect(
      &form_, &Form1::endRequested, qApp, [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
}

RunHost::~RunHost() { Shutdown(0); }

int RunHost::Shutdown(int loopStatus) {
  if (thread_.isRunning()) {
    // Queued behind any run still returning; the link's port belongs to the
    // run thread, so it is closed there.
    QMetaObject::invokeMethod(
        &worker_, [this] { link_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // A run that ended the program ended after the event loop: its outcome
    // still goes to whoever keeps it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  return loopStatus != 0 ? loopStatus : exitStatus_.load();
}

bool RunHost::Load() {
  Status opened;
  QMetaObject::invokeMethod(
      &worker_, [this, &opened] { opened = link_->PortOpen(true); }, Qt::BlockingQueuedConnection);
  if (opened.ok()) return true;
  // Also for whoever started the station from a terminal, or reads its journal.
  std::fprintf(stderr, "%s\n", opened.error.c_str());
  ShowMessageBox(nullptr, QString::fromStdString(opened.error), boardtest::Icon::Critical, boardtest::Title::Brenmoor);
  exitStatus_ = 1;
  return false;
}

void RunHost::Tell(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  QMetaObject::invokeMethod(
      &form_, [this, text = QString::fromStdString(line)] { form_.AppendLog(text); }, Qt::QueuedConnection);
}

void RunHost::StartRun() {
  if (form_.Running()) return;
  std::string board;
  if (askBoard_) {
    // Asked before the run starts: a cancel leaves the pod untouched.
    std::optional<std::string> asked = AskBoard(&form_);
    if (!asked) return;
    board = std::move(*asked);
  }
  form_.SetRunning(true);
  emit runStarted();
  QMetaObject::invokeMethod(&worker_, [this, board = std::move(board)] {
    const boardtest::RunOutcome outcome = boardtest::TestRun(
        *link_, view_,
        {&link::DefaultClock(), programFolder_, board, verify_, boardtest::BoardSource::Asked, interconnect_});
    if (outcome.end == boardtest::RunEnd::PlatformFailure) exitStatus_ = 1;
    QMetaObject::invokeMethod(
        this, [this, outcome] { FinishRun(outcome); }, Qt::QueuedConnection);
  });
}

void RunHost::FinishRun(const boardtest::RunOutcome& outcome) {
  form_.SetRunning(false);
  emit runFinished(outcome);
}

}  // namespace brenmoor::ui
