#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor::boardtest {

// How a run ended, and how far each of its steps got: a step that finished
// lets the run go on to the next.
enum class RunEnd {
  Finished,         // a step: done, go on; the run: its verdict given (and the demo loaded on a pass)
  Abandoned,        // the pod did not answer "stop", "device" or "reset"
  ProgramEnded,     // "Connection Problem": EndProgram was called
  PlatformFailure,  // the line or the demo file failed: report shown, EndProgram called
};

// Each way a run ends, in RunEnd's order, as the record names it and as a
// summary says it to people.
struct RunEndWords {
  RunEnd end;
  std::string_view word;  // the record's: "programEnded"
  std::string_view said;  // people's: "program ended"
};
inline constexpr std::array<RunEndWords, 4> kRunEnds = {{
    {RunEnd::Finished, "finished", "finished"},
    {RunEnd::Abandoned, "abandoned", "abandoned"},
    {RunEnd::ProgramEnded, "programEnded", "program ended"},
    {RunEnd::PlatformFailure, "platformFailure", "platform failure"},
}};
static_assert(
    [] {
      for (std::size_t i = 0; i < kRunEnds.size(); ++i) {
        if (static_cast<std::size_t>(kRunEnds[i].end) != i) return false;
      }
      return true;
    }(),
    "kRunEnds has a row for each RunEnd, in its order");

constexpr const RunEndWords& WordsOf(RunEnd end) { return kRunEnds[static_cast<std::size_t>(end)]; }

// The run's judgement of the board, given once the selected pairs are tested.
enum class Verdict {
  None,         // the run ended before it judged the board
  BoardPassed,  // no pair had an error
  BoardFailed,  // some pair had one: "Board Failed" was shown
};

// The options as the run read them from the window.
struct RunOptions {
  bool loadDemo = false;
  bool h1 = false;
  bool h2 = false;
  bool interconnect = false;  // not a box: the station's setting
  bool operator==(const RunOptions&) const = default;
};

enum class CheckKind { WalkingOne, WalkingZero, Alternating, ExtraLine };

// One check of a pair: the byte the input port should read back, whether
// the pod's examine showed it within its second, and the byte it showed.
struct CheckOutcome {
  CheckKind kind = CheckKind::WalkingOne;
  int bit = 0;                // the pass within its phase (walking ones and zeros)
  std::uint8_t expected = 0;  // as awaited in the examine's echo
  bool echoed = false;
  std::optional<std::uint8_t> read;  // none when noise or silence hid the echo
  bool operator==(const CheckOutcome&) const = default;
};

// What one selected pair's test found, in the order it went.
struct PairOutcome {
  std::string name;                  // "T/J", "AD/H"...
  std::vector<CheckOutcome> checks;  // the checks made
  std::int16_t errors = 0;           // checks whose echo did not come
  std::vector<int> pinsMarked;       // each pin once, in the order first marked
  bool finished = false;             // false: the pair's test ended the program
  std::chrono::duration<double> duration{};
};

// One examine of an input port in the interconnect step.
struct PortRead {
  std::uint8_t expected = 0;         // what a good board reads
  std::optional<std::uint8_t> read;  // none when noise or silence hid the echo
  bool operator==(const PortRead&) const = default;
};

// What the interconnect step found, pattern by pattern.
struct InterconnectOutcome {
  std::vector<std::vector<PortRead>> patterns;  // each pattern's reads, an input port a pair, in the pairs' order
  std::int16_t errors = 0;                      // 1 when some wire read other than its code
  std::vector<int> pinsMarked;                  // each pin once, in the order first marked
  bool finished = false;                        // false: its set-up ended the program
  std::chrono::duration<double> duration{};
};

enum class DownloadEnd {
  Loaded,      // every record went onto the line
  LineLost,    // the line refused some records (the pod hung up, the adapter was pulled)
  FileFailed,  // the demo file could not be opened or read: the platform's report
};

// A byte of the EEPROM that did not read back as the file has it.
struct ByteDifference {
  std::uint16_t address = 0;
  std::uint8_t read = 0;
  std::uint8_t expected = 0;
  bool operator==(const ByteDifference&) const = default;
};

// The EEPROM read back after the download and compared with the file.
struct ReadBackOutcome {
  static constexpr std::size_t kDifferencesKept = 8;

  int bytesInFile = 0;                       // what the file's records put into the EEPROM
  int bytesCompared = 0;                     // read back before the end or the pod's silence
  int bytesDiffering = 0;                    // of those compared
  std::vector<ByteDifference> differences;   // the first kDifferencesKept, in address order
  bool finished = false;                     // every byte was read back
  std::optional<std::uint16_t> stoppedAt;    // where the pod stopped answering
  std::int64_t characters = 0;               // the line took for it
  std::chrono::duration<double> duration{};  // from the first examine to the last prompt

  // The board holds the file: every byte read back, none differs.
  bool Verified() const { return finished && bytesDiffering == 0; }
};

// The demo download, once it was started.
struct DownloadOutcome {
  int recordsSent = 0;                       // lines of the file the line took whole
  std::optional<int> recordsInFile;          // known once the file was read to its end
  std::int64_t characters = 0;               // taken by the line, the records' and the commands'
  std::chrono::duration<double> duration{};  // from the first command to the line back at 38400
  DownloadEnd end = DownloadEnd::Loaded;
  std::optional<ReadBackOutcome> readBack;  // none: not asked for, or the download did not get there
};

// Where the board's identity came from.
enum class BoardSource {
  None,         // the run has none
  CommandLine,  // --board, as the line's own system scanned it
  Asked,        // the window's box, before the run
};

// What a run came to, for its caller: the window has already been told.
// Filled by the run as it goes, each part by the step that does the work.
struct RunOutcome {
  RunEnd end = RunEnd::Finished;
  // A passed board stays passed if the download then fails, unless its
  // read-back was asked for and did not find the file: a board without its
  // program is not done.
  Verdict verdict = Verdict::None;
  std::string failure;  // the platform's report, for PlatformFailure
  std::string board;    // the board's identity as the caller gave it; empty: none
  BoardSource boardSource = BoardSource::None;
  std::chrono::system_clock::time_point started;
  std::chrono::duration<double> duration{};  // to the run's return
  RunOptions options;
  std::vector<PairOutcome> pairs;                   // the selected pairs, in test order, as far as they went
  std::optional<InterconnectOutcome> interconnect;  // none: the step was off, or the run ended before it
  std::optional<DownloadOutcome> download;          // none: not started
};

// A one-run program's exit status: 0 for a board that passed (and took the
// whole demo where it was asked for), 1 for one that failed, was not
// judged, or lost its line during the download.
inline int ExitStatus(const RunOutcome& outcome) {
  const bool loaded = !outcome.download || outcome.download->end == DownloadEnd::Loaded;
  return outcome.end == RunEnd::Finished && outcome.verdict == Verdict::BoardPassed && loaded ? 0 : 1;
}

}  // namespace brenmoor::boardtest
