// The programs' command lines, run as an operator runs them: with no display,
// and with the machine's serial port and the build's port 1 out of reach
// (strace turns every call on them into "no such file" and records it).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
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

// Every program the build makes, as files (tests/CMakeLists.txt finds them).
QStringList ProgramFiles() { return QString(BRENMOOR_PROGRAMS).split(','); }

QString FileOf(const QString& program) {
  for (const QString& file : ProgramFiles()) {
    if (QFileInfo(file).fileName() == program) return file;
  }
  ADD_FAILURE() << "no program " << program.toStdString();
  return program;
}

// Runs the program `file` with `args`, without a display.
Ran RunFile(const QString& file, const QStringList& args, const QString& platform = {}) {
  QTemporaryDir scratch;
  const QString trace = scratch.filePath("trace");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
  // The leak checker cannot work under a tracer.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start("strace", QStringList{"-f", "-qq", "-o", trace, "-e", "signal=none", "-P", "/dev/ttyS0", "-P",
                                      BRENMOOR_PORT1, "-e", "inject=all:error=ENOENT", file} +
                              args);
  EXPECT_TRUE(process.waitForFinished(120000)) << file.toStdString();
  Ran ran{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString(),
          {}};
  QFile calls(trace);
  if (calls.open(QIODevice::ReadOnly)) ran.portCalls = calls.readAll().toStdString();
  return ran;
}

Ran RunProgram(const QString& program, const QStringList& args, const QString& platform = {}) {
  return RunFile(FileOf(program), args, platform);
}

// The list is the build's own: it holds at least the programs named here.
TEST(CommandLine, EveryProgramIsListed) {
  for (const char* program : {"brenmoor", "brenmoor-run", "brenmoor-demo", "brenmoor-console", "podsim",
                              "brenmoor-ports", "brenmoor-records"}) {
    FileOf(program);
  }
}

TEST(CommandLine, EveryProgramAnswersHelpAndVersionAndRefusesAnUnknownOption) {
  for (const QString& file : ProgramFiles()) {
    const std::string program = QFileInfo(file).fileName().toStdString();
    for (const char* help : {"--help", "-h"}) {
      const Ran ran = RunFile(file, {help});
      EXPECT_EQ(ran.status, 0) << program << " " << help << ": " << ran.err;
      EXPECT_EQ(ran.out.rfind("Usage: ", 0), 0u) << program << ": " << ran.out;
      EXPECT_NE(ran.out.find("--version"), std::string::npos) << program;
      EXPECT_EQ(ran.portCalls, "") << program;
    }
    const Ran version = RunFile(file, {"--version"});
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.out, program + " " + BRENMOOR_VERSION + "\n");
    EXPECT_EQ(version.portCalls, "") << program;
    const Ran unknown = RunFile(file, {"--no-such-option"});
    EXPECT_EQ(unknown.status, 2) << program;
    EXPECT_NE(unknown.err.find("Unknown option 'no-such-option'"), std::string::npos) << program << ": " << unknown.err;
    EXPECT_NE(unknown.err.find("usage: " + program), std::string::npos) << program << ": " << unknown.err;
    EXPECT_EQ(unknown.out, "") << program;
    EXPECT_EQ(unknown.portCalls, "") << program;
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
      {"brenmoor-run", {"--port=/dev/ttyUSB0"}, "Unknown option 'port'"},
      {"brenmoor-run", {"COM2"}, "unexpected argument 'COM2'"},
      {"brenmoor-demo", {"--short"}, "Missing value after '--short'"},
      {"brenmoor-demo", {"--auto=yes"}, "Unexpected value after '--auto'"},
      {"brenmoor-demo", {"--short=54:200", "--auto"}, "bad value '54:200' for --short=PIN:PIN[:HOW]"},
      {"brenmoor-console", {"--stuck"}, "Missing value after '--stuck'"},
      {"brenmoor-console", {"--frozen"}, "Unknown option 'frozen'"},
      {"podsim", {"--silent-from=0"}, "bad value '0' for --silent-from=N"},
      {"podsim", {"--split", "extra"}, "unexpected argument 'extra'"},
      {"podsim", {"--show-demo=0"}, "bad value '0' for --show-demo=SECONDS"},
      {"brenmoor-ports", {"--find"}, "Unknown option 'find'"},
      {"brenmoor-ports", {"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
      {"brenmoor-records", {}, "no records folder given"},
      {"brenmoor-records", {"--since=yesterday", "/tmp"}, "bad value 'yesterday' for --since=DATE (YYYY-MM-DD)"},
      {"brenmoor-records", {"--since=2026-02-30", "/tmp"}, "bad value '2026-02-30' for --since=DATE"},
      {"brenmoor-records", {"--map=pins.gif", "/tmp"}, "bad value 'pins.gif' for --map=FILE: a .png or .svg file"},
      {"brenmoor-records", {"--csv"}, "Missing value after '--csv'"},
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
  EXPECT_EQ(ran.status, 1) << "the board failed: " << ran.err;
  EXPECT_NE(ran.out.find("Board Failed"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace brenmoor
