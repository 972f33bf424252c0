// The programs' command lines, run as an operator runs them: with no display,
// and with the machine's serial port and the build's port 1 out of reach
// (strace turns every call on them into "no such file" and records it).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

namespace brenmoor {
namespace {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
  std::string portCalls;  // what the program tried on port 1
};

// Runs `program` from the build's bin folder with `args`, without a display.
Ran RunProgram(const QString& program, const QStringList& args, const QString& platform = {}) {
  QTemporaryDir scratch;
  const QString trace = scratch.filePath("trace");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
  // The leak checker cannot work under a tracer.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start("strace",
                QStringList{"-f", "-qq", "-o", trace, "-e", "signal=none", "-P", "/dev/ttyS0", "-P", BRENMOOR_PORT1,
                            "-e", "inject=all:error=ENOENT", QDir(BRENMOOR_BIN_DIR).filePath(program)} +
                    args);
  EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
  Ran ran{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString(),
          {}};
  QFile calls(trace);
  if (calls.open(QIODevice::ReadOnly)) ran.portCalls = calls.readAll().toStdString();
  return ran;
}

const char* const kPrograms[] = {"brenmoor", "brenmoor-demo", "brenmoor-console", "podsim", "brenmoor-ports"};

TEST(CommandLine, HelpAndVersionNeedNoDisplayAndLeaveThePortAlone) {
  for (const char* program : kPrograms) {
    for (const char* help : {"--help", "-h"}) {
      const Ran ran = RunProgram(program, {help});
      EXPECT_EQ(ran.status, 0) << program << " " << help << ": " << ran.err;
      EXPECT_EQ(ran.out.rfind("Usage: ", 0), 0u) << program << ": " << ran.out;
      EXPECT_NE(ran.out.find("--version"), std::string::npos) << program;
      EXPECT_EQ(ran.portCalls, "") << program;
    }
    const Ran version = RunProgram(program, {"--version"});
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.out, std::string(program) + " " + BRENMOOR_VERSION + "\n");
    EXPECT_EQ(version.portCalls, "") << program;
  }
}

TEST(CommandLine, AnythingElseIsRefusedWithAShortUsage) {
  struct Case {
    const char* program;
    QStringList args;
    const char* said;
  };
  const Case cases[] = {
      {"brenmoor", {"--port=/dev/ttyUSB0"}, "Unknown option 'port'"},
      {"brenmoor", {"--auto"}, "Unknown option 'auto'"},
      {"brenmoor", {"COM2"}, "unexpected argument 'COM2'"},
      {"brenmoor", {"-platform", "offscreen"}, "Unknown option"},
      {"brenmoor-demo", {"--short"}, "Missing value after '--short'"},
      {"brenmoor-demo", {"--auto=yes"}, "Unexpected value after '--auto'"},
      {"brenmoor-demo", {"--short=54:200", "--auto"}, "bad value '54:200' for --short=PIN:PIN"},
      {"brenmoor-console", {"--stuck"}, "Missing value after '--stuck'"},
      {"brenmoor-console", {"--frozen"}, "Unknown option 'frozen'"},
      {"podsim", {"--silent-from=0"}, "bad value '0' for --silent-from=N"},
      {"podsim", {"--split", "extra"}, "unexpected argument 'extra'"},
      {"podsim", {"--show-demo=0"}, "bad value '0' for --show-demo=SECONDS"},
      {"brenmoor-ports", {"--find"}, "Unknown option 'find'"},
      {"brenmoor-ports", {"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.args.join(' ').toStdString();
    const Ran ran = RunProgram(c.program, c.args);
    EXPECT_EQ(ran.status, 2) << what;
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << what << ": " << ran.err;
    EXPECT_NE(ran.err.find("usage: " + std::string(c.program)), std::string::npos) << what << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << what;
    EXPECT_EQ(ran.portCalls, "") << what;
  }
}

// The fault comes before --auto: the demo still runs by itself on the
// shorted board, and fails it.
TEST(DemoCommandLine, OptionsInAnyOrder) {
  const Ran ran = RunProgram("brenmoor-demo", {"--short=54:55", "--auto"}, "offscreen");
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.out.find("Error on PortA and PortB"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.portCalls, "");
}

TEST(CommandLine, ConsoleTakesFaultsInAnyOrder) {
  const Ran ran = RunProgram("brenmoor-console", {"--split", "--stuck=108:1", "--no-echo"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("Board Failed"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace brenmoor
