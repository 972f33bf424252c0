#include "link/device_link.h"

#include <QFileInfo>

namespace brenmoor::link {
namespace {

constexpr char kHowToPoint[] =
    "brenmoor-ports --find-pod finds the pod's port and prints the udev rule that makes this link point to it";

}  // namespace

std::string WhereItLeads(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (info.isSymLink()) {
    if (info.exists()) return " (a link to " + info.canonicalFilePath().toStdString() + ")";
    return " (a link to " + info.symLinkTarget().toStdString() + ", which is not there: " + kHowToPoint + ")";
  }
#ifdef BRENMOOR_PORT1_UDEV_LINK
  if (!info.exists() && path == BRENMOOR_PORT1_UDEV_LINK) {
    return std::string(" (a link that points to no device: ") + kHowToPoint + ")";
  }
#endif
  return {};
}

}  // namespace brenmoor::link
