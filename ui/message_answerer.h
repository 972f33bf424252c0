#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace brenmoor::ui {

// Presses OK on each message box once it has been up for `after` (between
// one and two of them): the operator of a run that has none, as
// brenmoor-demo --auto and the window's tests run it.
class MessageAnswerer final : public QObject {
  Q_OBJECT

 public:
  explicit MessageAnswerer(std::chrono::milliseconds after, QObject* parent = nullptr);

  // Called with each box just before it is answered.
  std::function<void(const QMessageBox&)> onMessage;

 private:
  void Look();

  QTimer timer_;
  QPointer<QMessageBox> seen_;
};

}  // namespace brenmoor::ui
