#include "boardtest/regular_file.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <QFileInfo>
#endif

namespace brenmoor::boardtest {
namespace {

Status CannotOpen(const std::string& path, const std::string& reason) {
  return {"Cannot open " + path + ": " + reason};
}

#ifdef Q_OS_UNIX
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

std::string SystemReason() { return qt_error_string(errno).toStdString(); }

// What is there is looked at before it is opened, so that no device is ever
// opened; and it is opened without blocking and looked at again, in case it
// was replaced in between.
Status OpenOnUnix(const std::string& path, QFile& file) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return CannotOpen(path, SystemReason());
  if (!S_ISREG(info.st_mode)) return CannotOpen(path, KindOf(info.st_mode));
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return CannotOpen(path, SystemReason());
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const std::string reason = S_ISREG(info.st_mode) ? SystemReason() : KindOf(info.st_mode);
    ::close(fd);
    return CannotOpen(path, reason);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a regular file's reads never wait anyway
  file.setFileName(QString::fromStdString(path));
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return CannotOpen(path, file.errorString().toStdString());
  }
  return {};
}
#endif

}  // namespace

Status OpenRegularFile(const std::string& path, QFile& file) {
#ifdef Q_OS_UNIX
  return OpenOnUnix(path, file);
#else
  // No named pipe or device lives among the files here: a folder is all
  // that can stand in the file's place.
  file.setFileName(QString::fromStdString(path));
  if (QFileInfo(file).isDir()) return CannotOpen(path, "it is a folder, not a file");
  if (!file.open(QIODevice::ReadOnly)) return CannotOpen(path, file.errorString().toStdString());
  return {};
#endif
}

}  // namespace brenmoor::boardtest
