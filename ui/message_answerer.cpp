#include "ui/message_answerer.h"

#include <QApplication>

namespace brenmoor::ui {

MessageAnswerer::MessageAnswerer(std::chrono::milliseconds after, QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &MessageAnswerer::Look);
  timer_.start(after);
}

// A box seen at two looks in a row has been up long enough.
void MessageAnswerer::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box && box == seen_) {
    seen_ = nullptr;
    if (onMessage) onMessage(*box);
    box->accept();
    return;
  }
  seen_ = box;
}

}  // namespace brenmoor::ui
