#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "sim/sim_pod.h"
#include "ui/message_answerer.h"
#include "ui/run_host.h"

namespace brenmoor::testsupport {

// The window's child of that object name; a failure when there is none.
inline QWidget* Child(QWidget& form, const char* name) {
  QWidget* widget = form.findChild<QWidget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The window on the simulated board, with message boxes answered as they come.
struct WindowStation {
  explicit WindowStation(sim::PodConfig config = {}, const QString& programFolder = BRENMOOR_BIN_DIR,
                         bool interconnect = false)
      : pod(std::move(config)), host(pod.DevicePath(), programFolder.toStdString(), interconnect) {
    answerer.onMessage = [this](const QMessageBox& box) {
      messages.push_back(box.text());
      titles.push_back(box.windowTitle());
      if (onMessage) onMessage(box.text());
    };
    EXPECT_TRUE(host.Load());
    host.Window().show();
  }

  // Clicks Test and waits for the run to end.
  void RunTest() {
    QSignalSpy finished(&host, &ui::RunHost::runFinished);
    QTest::mouseClick(Child(host.Window(), "Command1"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    QCoreApplication::processEvents();
  }

  // Whether pin k's label, as drawn, is of `colour` where its number leaves
  // the background showing (a third of it, even for a three-digit number).
  bool PinShows(int k, const QColor& colour) {
    const QImage image = host.Window().grab().toImage();
    const QRect box = Child(host.Window(), QString("pins(%1)").arg(k).toUtf8().constData())->geometry();
    int same = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) same += image.pixelColor(x, y) == colour;
    }
    return same * 3 > box.width() * box.height();
  }

  QString Text(const char* name) {
    QWidget* widget = Child(host.Window(), name);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return static_cast<QPlainTextEdit*>(widget)->toPlainText();
  }

  QProgressBar& Bar() { return *static_cast<QProgressBar*>(Child(host.Window(), "ProgressBar1")); }

  // Each value the bar takes from now on, as "value/maximum".
  void RecordBar() {
    QObject::connect(&Bar(), &QProgressBar::valueChanged, &answerer,
                     [this](int value) { bar.push_back(QString("%1/%2").arg(value).arg(Bar().maximum())); });
  }

  // The program's event loop, as its main runs it, until the program ends
  // (or a minute has passed: status 99); then the program's exit status.
  int RunUntilTheEnd() {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    limit.start(60000);
    return host.Shutdown(QApplication::exec());
  }

  sim::SimPod pod;
  ui::RunHost host;
  ui::MessageAnswerer answerer{std::chrono::milliseconds(5)};
  QStringList messages;
  QStringList titles;
  QStringList bar;
  std::function<void(const QString&)> onMessage;
};

}  // namespace brenmoor::testsupport
