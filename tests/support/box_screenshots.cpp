// The window with the download's last box over it, as an operator sees it
// after a verified download and after one whose EEPROM byte will not
// program, into PNG files for the guides:
//   box_screenshots FOLDER   (writes demo-verified.png, demo-not-verified.png)
// On Qt's offscreen platform: the window and the box are each drawn as Qt
// draws them, the box laid over the window's middle.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <cstdio>

#include "support/window_station.h"

namespace {

bool Shoot(const brenmoor::sim::PodConfig& config, const QString& file) {
  brenmoor::testsupport::WindowStation station(config);
  station.host.SetSwitches(true, false);
  bool shot = false;
  station.answerer.onMessage = [&](const QMessageBox& box) {
    if (!box.text().startsWith("Demo & Boot")) return;
    QImage image = station.host.Window().grab().toImage();
    const QImage over = const_cast<QMessageBox&>(box).grab().toImage();  // grab() only draws it
    QPainter painter(&image);
    painter.drawImage((image.width() - over.width()) / 2, (image.height() - over.height()) / 2, over);
    painter.setPen(Qt::darkGray);
    painter.drawRect((image.width() - over.width()) / 2, (image.height() - over.height()) / 2, over.width() - 1,
                     over.height() - 1);
    painter.end();
    shot = image.save(file);
  };
  station.RunTest();
  std::printf("%s: %s\n", file.toLocal8Bit().constData(), shot ? "written" : "NOT WRITTEN");
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: box_screenshots FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  brenmoor::sim::PodConfig stuck;
  stuck.board.eepromStuck.push_back({0xF010, 0});
  const bool verified = Shoot({}, folder.filePath("demo-verified.png"));
  const bool failed = Shoot(stuck, folder.filePath("demo-not-verified.png"));
  return verified && failed ? 0 : 1;
}
