// The demo download's peak memory and time for demo files of every size and
// shape, sent to a silent pod that drains the line as fast as it can: the
// committed demo, a large text file of S-record-like lines, and a large file
// of NULs without a single line end (what a link to /dev/zero would give, as
// a regular file).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bench/bench_command_line.h"
#include "boardtest/demo_download.h"
#include "support/clocks.h"
#include "support/counting_view.h"
#include "support/demo_file.h"
#include "support/draining_peer.h"
#include "support/process_stats.h"

namespace {

using namespace brenmoor;

void WriteTextFile(const std::string& path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string line = "S1" + std::string(196, 'A') + "\r\n";
  for (long long written = 0; written < bytes; written += static_cast<long long>(line.size())) out << line;
}

void WriteNulFile(const std::string& path, long long bytes) {
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes));  // sparse: no disk, all NULs
}

void Measure(const char* name, const std::function<void(const std::string&)>& write) {
  QTemporaryDir folder;
  const std::string path = boardtest::DemoFilePath(folder.path().toStdString());
  write(path);
  std::atomic<long long> received = 0;
  testsupport::DrainingPeer peer([&](const std::string& piece) { received += static_cast<long long>(piece.size()); });
  testsupport::SkippingClock wire;  // the pod takes everything at once: no pacing
  link::PodLink line(peer.Path(), wire);
  testsupport::CountingView view;
  testsupport::FastClock clock(40);
  if (!line.Settings("38400,n,8,1").ok() || !line.PortOpen(true).ok()) {
    std::printf("  %-34s cannot open the line\n", name);
    return;
  }
  boardtest::RunState run{line, view, clock};

  testsupport::ResetPeakResident();
  const long before = testsupport::ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  const boardtest::RunEnd end = boardtest::DemoDownload(run, folder.path().toStdString());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = testsupport::PeakResidentKiB();
  std::printf("  %-34s %9.1f MB, %8ld lines, %9.1f MB crossed, peak memory +%8ld KiB, %6.1f s%s\n", name,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6, view.logLines,
              static_cast<double>(received.load()) / 1e6, peak - before, wall,
              end == boardtest::RunEnd::Finished && view.lastMessage == "Demo & Boot loaded" ? "" : "  -- NOT LOADED");
}

}  // namespace

int main(int argc, char** argv) try {
  if (const auto end = brenmoor::bench::BenchCommandLine(
          argc, argv, "demo_file_bench",
          "The demo download's peak memory and time for demo files of every size and shape, sent to a silent pod.",
          brenmoor::bench::Argument{"MEGABYTES", "the size of the large files (300 unless given)"})) {
    return *end;
  }
  QCoreApplication app(argc, argv);
  const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 300;
  const long long bytes = megabytes * 1000 * 1000;
  std::printf("demo download: peak resident memory above the start of the download\n");
  Measure("the committed demo file",
          [](const std::string& path) { std::ofstream(path, std::ios::binary) << testsupport::DemoFile(); });
  Measure("a text file of 200-character lines", [&](const std::string& path) { WriteTextFile(path, bytes); });
  Measure("NULs without a line end", [&](const std::string& path) { WriteNulFile(path, bytes); });
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
  return 1;
}
