#include "records/record_keeper.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "records/record_files.h"

namespace brenmoor::records {

std::string RecordsFolder(const std::string& fromCommandLine) {
  if (fromCommandLine == kNoRecords) return {};
  if (!fromCommandLine.empty()) return fromCommandLine;
  const QSettings system(QSettings::SystemScope, "brenmoor", "brenmoor");
  return system.value("Records/Folder").toString().toStdString();
}

std::string SpoolFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath("brenmoor/spool")
      .toStdString();
}

namespace {

// A run's record as it waits: named as it was given.
struct Waiting {
  diagnosis::DiagnosedRun run;
  std::string name;
};

}  // namespace

// What the keeper and its thread share: all the thread touches, so that a
// thread left inside a file operation at the end still has it when it
// returns.
struct RecordKeeper::Desk {
  Desk(std::string folderGiven, std::string spoolGiven, StationInfo stationGiven,
       std::function<void(const std::string&)> sayGiven)
      : folder(std::move(folderGiven)),
        spool(std::move(spoolGiven)),
        station(std::move(stationGiven)),
        say(std::move(sayGiven)) {}

  void Serve();
  // The keeper's end: nothing when every record given is kept within
  // `bound`; else the records not yet kept, which the thread then leaves
  // alone.
  std::optional<std::vector<Waiting>> EndWithin(std::chrono::milliseconds bound);
  // On the ending thread: the records the thread was left with, into the
  // spool.
  void SpoolLeftBehind(const std::vector<Waiting>& waiting, std::chrono::milliseconds bound);
  void HandOverNow();
  void KeepNow(const Waiting& record);
  // Writes a record the folder did not take into the spool, with the mutex
  // held: the keeper's end then finds each record kept or still its own.
  void SpoolLocked(const std::string& name, const QByteArray& bytes, const Status& why);
  void Say(const std::string& line);
  bool Idle() const { return records.empty() && !handOverAsked && !busy; }

  const std::string folder;
  const std::string spool;
  const StationInfo station;
  const std::function<void(const std::string&)> say;
  int sequence = 0;  // records named so far; the caller's thread only

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Waiting> records;     // given and not yet taken
  bool handOverAsked = false;      // a hand-over given and not yet begun
  std::optional<Waiting> writing;  // taken, and in neither the folder nor the spool yet
  bool busy = false;
  bool ending = false;
  bool left = false;      // the keeper ended without its thread: the thread does nothing more
  bool spooling = false;  // said that records go to the spool
};

RecordKeeper::RecordKeeper(std::string folder, std::string spool, StationInfo station,
                           std::function<void(const std::string&)> say)
    : desk_(std::make_shared<Desk>(std::move(folder), std::move(spool), std::move(station), std::move(say))),
      thread_(QThread::create([desk = desk_] { desk->Serve(); })) {
  thread_->setObjectName("records");
  thread_->start();
}

RecordKeeper::~RecordKeeper() { End(); }

void RecordKeeper::HandOverSpool() {
  {
    const std::lock_guard lock(desk_->mutex);
    desk_->handOverAsked = true;
  }
  desk_->changed.notify_all();
}

void RecordKeeper::Keep(const diagnosis::DiagnosedRun& run) {
  {
    const std::lock_guard lock(desk_->mutex);
    desk_->records.push_back({run, RecordFileName(run.outcome, desk_->station, ++desk_->sequence)});
  }
  desk_->changed.notify_all();
}

void RecordKeeper::Flush() {
  std::unique_lock lock(desk_->mutex);
  desk_->changed.wait(lock, [this] { return desk_->Idle(); });
}

bool RecordKeeper::End(std::chrono::milliseconds bound) {
  if (!thread_) return !desk_->left;
  const std::optional<std::vector<Waiting>> waiting = desk_->EndWithin(bound);
  if (!waiting) {
    thread_->wait();
    thread_.reset();
    return true;
  }
  // Left inside a file operation on the folder, the thread may hold it long
  // after the program has gone: its QThread is never destroyed.
  static_cast<void>(thread_.release());
  desk_->SpoolLeftBehind(*waiting, bound);
  return false;
}

std::optional<std::vector<Waiting>> RecordKeeper::Desk::EndWithin(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex);
  ending = true;
  changed.notify_all();
  if (changed.wait_for(lock, bound, [this] { return Idle(); })) return std::nullopt;
  left = true;
  std::vector<Waiting> waiting;
  if (writing) waiting.push_back(*writing);
  waiting.insert(waiting.end(), records.begin(), records.end());
  records.clear();
  return waiting;
}

void RecordKeeper::Desk::SpoolLeftBehind(const std::vector<Waiting>& waiting, std::chrono::milliseconds bound) {
  if (waiting.empty()) return;
  const Status late{"the records folder " + QDir::toNativeSeparators(QString::fromStdString(folder)).toStdString() +
                    " did not answer within " +
                    QString::number(static_cast<double>(bound.count()) / 1000).toStdString() + " s"};
  bool kept = false;
  for (const Waiting& record : waiting) {
    const Status spooled = SpoolRecordFile(spool, folder, record.name, RecordBytes(record.run, station));
    if (!spooled.ok()) say("Record lost: " + late.error + "; " + spooled.error);
    kept = kept || spooled.ok();
  }
  if (kept) {
    say("Records kept in " + QDir::toNativeSeparators(QString::fromStdString(SpoolFor(spool, folder))).toStdString() +
        " until the records folder takes them: " + late.error);
  }
}

void RecordKeeper::Desk::Serve() {
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return ending || !records.empty() || handOverAsked; });
    if (left || (ending && Idle())) return;
    busy = true;
    if (!records.empty()) {
      // A run's record first: it never waits behind a hand-over.
      writing = std::move(records.front());
      records.pop_front();
      const Waiting record = *writing;
      lock.unlock();
      KeepNow(record);
      lock.lock();
    } else {
      handOverAsked = false;
      lock.unlock();
      HandOverNow();
      lock.lock();
    }
    busy = false;
    changed.notify_all();
  }
}

void RecordKeeper::Desk::Say(const std::string& line) {
  const std::lock_guard lock(mutex);
  if (!left) say(line);
}

void RecordKeeper::Desk::HandOverNow() {
  for (const std::string& where : {folder, SpoolFor(spool, folder)})
    RemoveLeftovers(where, HostInFileNames(station.host));
  const HandOver result = records::HandOverSpool(spool, folder);
  if (!result.damaged.empty()) Say(DamagedSetAside(result));
  if (result.left > 0) return;  // said when they were spooled; the next run tries again
  if (result.handed > 0) {
    Say(std::to_string(result.handed) + " spooled record(s) handed to " +
        QDir::toNativeSeparators(QString::fromStdString(folder)).toStdString());
  }
  const std::lock_guard lock(mutex);
  spooling = false;
}

void RecordKeeper::Desk::KeepNow(const Waiting& record) {
  const QByteArray bytes = RecordBytes(record.run, station);
  const Status written = KeepRecordFile(spool, folder, record.name, bytes);
  const std::lock_guard lock(mutex);
  if (left) return;  // the keeper's end kept it
  writing.reset();
  if (written.ok()) {
    spooling = false;
    return;
  }
  SpoolLocked(record.name, bytes, written);
}

void RecordKeeper::Desk::SpoolLocked(const std::string& name, const QByteArray& bytes, const Status& why) {
  const Status spooled = SpoolRecordFile(spool, folder, name, bytes);
  if (!spooled.ok()) {
    say("Record lost: " + why.error + "; " + spooled.error);
    return;
  }
  if (spooling) return;
  spooling = true;
  say("Records kept in " + QDir::toNativeSeparators(QString::fromStdString(SpoolFor(spool, folder))).toStdString() +
      " until the records folder takes them: " + why.error);
}

}  // namespace brenmoor::records
