#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace brenmoor::testsupport {

// A thread with its own event loop, as the station's run thread: a link
// opened and used through Call lives there, and between calls the thread
// idles in its event loop, where the line's notifications reach it.
class RunThread {
 public:
  RunThread() {
    worker_.moveToThread(&thread_);
    thread_.start();
  }
  ~RunThread() {
    thread_.quit();
    thread_.wait();
  }
  RunThread(const RunThread&) = delete;
  RunThread& operator=(const RunThread&) = delete;

  // Runs `job` on the thread and returns its result once it is done.
  template <class Job>
  auto Call(Job job) {
    using Result = decltype(job());
    if constexpr (std::is_void_v<Result>) {
      QMetaObject::invokeMethod(&worker_, std::move(job), Qt::BlockingQueuedConnection);
    } else {
      Result result{};
      QMetaObject::invokeMethod(
          &worker_, [&] { result = job(); }, Qt::BlockingQueuedConnection);
      return result;
    }
  }

 private:
  QThread thread_;
  QObject worker_;
};

}  // namespace brenmoor::testsupport
