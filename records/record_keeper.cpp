#include "records/record_keeper.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

RecordKeeper::RecordKeeper(std::string folder, std::string spool, StationInfo station,
                           std::function<void(const std::string&)> say)
    : folder_(std::move(folder)),
      spool_(std::move(spool)),
      station_(std::move(station)),
      say_(std::move(say)),
      thread_([this] { Serve(); }) {}

RecordKeeper::~RecordKeeper() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RecordKeeper::HandOverSpool() {
  Post([this] { HandOverNow(); });
}

void RecordKeeper::Keep(const boardtest::RunOutcome& outcome) {
  Post([this, outcome] { KeepNow(outcome); });
}

void RecordKeeper::Flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void RecordKeeper::Post(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void RecordKeeper::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, and every job done
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void RecordKeeper::HandOverNow() {
  // Not yet on Windows: with it there, the window's station under Wine did
  // not end once asked to, after a run that kept its record.
#ifndef _WIN32
  for (const std::string& folder : {folder_, SpoolFor(spool_, folder_)})
    RemoveLeftovers(folder, HostInFileNames(station_.host));
#endif
  const HandOver result = records::HandOverSpool(spool_, folder_);
  if (!result.damaged.empty()) say_(DamagedSetAside(result));
  if (result.left > 0) return;  // said when they were spooled; the next run tries again
  if (result.handed > 0) {
    say_(std::to_string(result.handed) + " spooled record(s) handed to " +
         QDir::toNativeSeparators(QString::fromStdString(folder_)).toStdString());
  }
  spooling_ = false;
}

void RecordKeeper::KeepNow(const boardtest::RunOutcome& outcome) {
  HandOverNow();  // the spool's records are older: they go first
  const std::string name = RecordFileName(outcome, station_, ++sequence_);
  const QByteArray bytes = RecordBytes(outcome, station_);
  const Status written = KeepRecordFile(spool_, folder_, name, bytes);
  if (written.ok()) {
    spooling_ = false;
    return;
  }
  Spool(name, bytes, written);
}

void RecordKeeper::Spool(const std::string& name, const QByteArray& bytes, const Status& why) {
  const Status spooled = SpoolRecordFile(spool_, folder_, name, bytes);
  if (!spooled.ok()) {
    say_("Record lost: " + why.error + "; " + spooled.error);
    return;
  }
  if (spooling_) return;
  spooling_ = true;
  say_("Records kept in " + QDir::toNativeSeparators(QString::fromStdString(SpoolFor(spool_, folder_))).toStdString() +
       " until the records folder takes them: " + why.error);
}

}  // namespace brenmoor::records
