// The EEPROM's read-back after the download against a pod that takes and
// sends characters at the line's speed (38400 baud, 10 bits a character):
// its seconds beside the wire time of the characters it exchanged, with the
// pod answering each command at once and after 1 ms.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "bench/bench_command_line.h"
#include "boardtest/demo_download.h"
#include "boardtest/eeprom_image.h"
#include "boardtest/read_back.h"
#include "boardtest/run_state.h"
#include "link/waitfor.h"
#include "support/demo_file.h"
#include "support/station.h"

namespace {

using brenmoor::boardtest::EepromImage;

EepromImage ImageOfTheDemoFile() {
  EepromImage image;
  const std::string& file = brenmoor::testsupport::DemoFile();
  std::size_t start = 0;
  for (std::size_t at = 0; at <= file.size(); ++at) {
    if (at < file.size() && file[at] != '\r' && file[at] != '\n') continue;
    if (at > start) image.TakePiece(std::string_view(file).substr(start, at - start), true, true);
    start = at + 1;
  }
  return image;
}

// The read-back alone, on a board that holds the older program: its bytes
// differ, which costs nothing more, as each byte is read whatever it holds.
bool Measure(int answerDelayMicros) {
  brenmoor::testsupport::Station station(
      {.paceLineSpeed = true, .answerDelayMicros = answerDelayMicros, .readLineSpeed = true}, {true, false, false});
  if (!station.line.PortOpen(true).ok() || !station.line.Settings("38400,n,8,1").ok()) return false;
  const EepromImage image = ImageOfTheDemoFile();
  brenmoor::boardtest::RunState run{station.line, station.view, brenmoor::link::DefaultClock()};
  // The target stopped, as the run leaves it: the pod's prompt is then "S>".
  run.Send("stop");
  if (run.Await("S>") != brenmoor::link::kSeen) return false;
  station.pod.WaitUntilLineIdle();
  const double lineBefore = station.pod.LineSeconds();
  const std::uint64_t sentBefore = station.pod.CharactersSent();
  const auto start = std::chrono::steady_clock::now();
  const brenmoor::boardtest::ReadBackOutcome found = brenmoor::boardtest::ReadBack(run, image, 1);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  station.pod.WaitUntilLineIdle();
  const double line = station.pod.LineSeconds() - lineBefore;
  const auto fromPod = static_cast<double>(station.pod.CharactersSent() - sentBefore);
  const double characters = static_cast<double>(found.characters) + fromPod;
  const double wire = characters * 10.0 / 38400.0;
  const int commands = static_cast<int>(station.pod.Commands().size()) - 1;
  std::printf("read-back of %d bytes, pod answering after %d us (%d commands)%s\n", found.bytesInFile,
              answerDelayMicros, commands, found.finished ? "" : "  -- READ-BACK DID NOT FINISH");
  std::printf("  read-back wall time            %8.3f s\n", wall);
  std::printf("  wire time of its characters    %8.3f s  (%.0f characters both ways)\n", wire, characters);
  std::printf(
      "  over the wire time             %8.1f %%  (goal within 5 %%; below it where the two directions overlap)\n",
      100.0 * (wall - wire) / wire);
  std::printf("  the pod's characters alone     %8.3f s  (%.0f characters: the least it can take)\n",
              fromPod * 10.0 / 38400.0, fromPod);
  std::printf("  line and pod time              %8.3f s  (the wire time and the pod's answer delays)\n", line);
  std::printf("  over the line and pod time     %8.1f %%\n", 100.0 * (wall - line) / line);
  std::printf("  per byte                       %8.3f ms\n", 1000.0 * wall / found.bytesInFile);
  if (!found.finished) {
    for (const std::string& text : brenmoor::boardtest::ReadBackLog(found)) std::printf("  %s\n", text.c_str());
  }
  return found.finished;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "read_back_bench",
          "The EEPROM read-back after the download against a pod paced at the line's speed (about 10 s): its "
          "seconds beside the wire time of its characters.")) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  const bool atOnce = Measure(0);
  const bool afterAMillisecond = Measure(1000);
  return atOnce && afterAMillisecond ? 0 : 1;
}
