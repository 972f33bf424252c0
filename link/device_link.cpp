#include "link/device_link.h"

#include <QDir>
#include <QFileInfo>

namespace brenmoor::link {
namespace {

constexpr char kHowToPoint[] =
    "brenmoor-ports --find-pod finds the pod's port and prints the udev rule that makes this link point to it";

}  // namespace

std::string WhereItLeads(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (info.isSymLink()) {
    const QString target = QDir::cleanPath(info.absoluteDir().absoluteFilePath(info.symLinkTarget()));
    if (info.exists()) return " (a link to " + QFileInfo(target).canonicalFilePath().toStdString() + ")";
    return " (a link to " + target.toStdString() + ", which is not there: " + kHowToPoint + ")";
  }
#ifdef Q_OS_LINUX
  if (!info.exists() && info.absolutePath() == "/dev") {
    return std::string(" (a link that points to no device: ") + kHowToPoint + ")";
  }
#endif
  return {};
}

}  // namespace brenmoor::link
