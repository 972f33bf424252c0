// Prints everything the simulated pod received in one whole run on a good
// board (every option ticked), each change of line speed on a line of its
// own ("@1200"), the characters as received, for the record of what a run
// sends that the tests compare with.
#include <QCoreApplication>
#include <cstdio>

#include "support/demo_file.h"
#include "support/station.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  brenmoor::testsupport::Station station({}, {true, true, true});
  station.WriteDemoFile(brenmoor::testsupport::DemoFile());
  station.Run();
  for (const auto& piece : station.pod.Transcript()) {
    std::printf("\n@%d\n", piece.baud);
    std::fwrite(piece.text.data(), 1, piece.text.size(), stdout);
  }
  return 0;
}
