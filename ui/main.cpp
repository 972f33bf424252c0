// brenmoor: the production test station for the MC68HC812A4 board, on
// serial port 1.
#include <QApplication>

#include "link/pod_link.h"
#include "ui/run_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  brenmoor::ui::RunHost host(brenmoor::link::kPort1, QCoreApplication::applicationDirPath().toStdString());
  if (!host.Load()) return host.ExitStatus();
  host.Window().show();
  return host.Shutdown(app.exec());
}
