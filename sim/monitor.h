#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board.h"

namespace brenmoor::sim {

// How the simulated pod behaves: reply formats the program must not depend
// on, faults of the pod, and faults of the board behind it.
struct PodConfig {
  bool echo = true;             // echo typed characters
  bool splitReplies = false;    // send replies in small pieces with pauses
  std::string banner;           // shown after a reset of the pod
  bool withholdPrompt = false;  // no ">" after a reset: the start-up dialogue instead
  bool startStopped = false;    // left stopped by an earlier session: prompt "S>"
  int silentFrom = 0;           // from the N-th command on, nothing is sent (0: never)
  int hangupAt = 0;             // at the N-th command the pod hangs up (0: never)
  std::string garbage;          // sent before every reply
  std::vector<int> unanswered;  // commands (by number, from 1) that get no reply
  bool scrambleEchoes = false;  // examined bytes shown as noise, NULs and all
  // The N-th record after "load" (the S0 is the first) is taken wrongly: its
  // bytes are programmed with their lowest bit inverted (0: never).
  int wrongRecord = 0;
  int refusedBaud = 0;  // "baud N" for this speed is refused: the pod stays at its own
  // Take and send characters at the line's speed (10 bits a character),
  // answering each command after answerDelayMicros, as a real pod on a UART.
  bool paceLineSpeed = false;
  int answerDelayMicros = 1000;
  // Take characters off the line no faster than its speed allows, each once
  // its last bit would have arrived: what the program writes early waits in
  // the pseudo-terminal's queue, as it would in a UART's.
  bool readLineSpeed = false;
  BoardFaults board;
};

// A piece of what the pod received, all of it at one line speed.
struct Received {
  int baud;
  std::string text;
};

// A command line as the pod took it (without its CR), and the speed it came at.
struct Command {
  std::string text;
  int baud;
};

// What the pod made of a download after "load".
struct LoadReport {
  int records = 0;  // well-formed records taken
  int badChecksums = 0;
  int outsideEeprom = 0;           // data records with bytes outside the EEPROM
  int beforeErase = 0;             // data records sent before a bulk erase
  int strayCharacters = 0;         // characters between records
  bool ended = false;              // the end record came and "S>" was sent
  std::vector<std::string> types;  // record types in order: "S0", "S1", "S9"...
};

// The pod's monitor firmware with the target board: takes characters as they
// arrive and produces its answer. Pure logic; SimPod carries it on a line.
class Monitor {
 public:
  explicit Monitor(PodConfig config = {});

  // Characters that arrived with the line at `baud`.
  void Feed(std::string_view chars, int baud);
  // The pod's reset button.
  void PressReset();
  // What the pod has to send since the last call, in order.
  std::string TakeOutput();
  // The command that hangs the pod up has come.
  bool HangUpDue() const { return hangUpDue_; }
  // Commands received so far, the forgotten ones included.
  int CommandsSoFar() const;

  const std::vector<Received>& Transcript() const { return transcript_; }
  // Drops what was recorded so far; commands are numbered on regardless.
  void ForgetTranscript();
  const std::vector<Command>& Commands() const { return commands_; }
  std::size_t WrongSpeedCharacters() const { return wrongSpeed_; }
  int PodSpeed() const { return podBaud_; }
  // The board behind the pod: its chip, reached through the debug access.
  Board& Target() { return board_; }
  const Board& Target() const { return board_; }
  const LoadReport& Load() const { return load_; }

 private:
  enum class Mode { Dialogue, Ready, Examine, Load };

  void Take(char c);
  void TakeDialogue(char c);
  void TakeLine(char c);
  void TakeRecord(char c);
  void EndRecord();
  void EndOfLine();
  bool CountCommand(const std::string& text);
  void Execute(const std::string& line);
  void ExecuteExamineLine(const std::string& line);
  void ShowExamined();
  std::optional<std::uint8_t> ReadTarget(std::uint16_t address);
  bool WriteTarget(std::uint16_t address, std::uint8_t value);
  void ModelStopped(const std::string& why);
  bool EraseEeprom();
  bool ProgramEeprom(std::uint32_t address, std::uint8_t value);
  void Send(std::string_view text);
  void Reply(std::string_view text);
  bool Silent() const;
  std::string Prompt() const;

  PodConfig config_;
  Board board_;
  Mode mode_;
  bool stopped_;
  bool clockAsked_ = false;  // the dialogue's "1" came
  bool erased_ = false;      // a bulk erase has been made
  std::string line_;
  std::string record_;
  int podBaud_ = 38400;
  int nextBaud_ = 0;  // after "baud": the speed from the next character on but a LF
  int arrivalBaud_ = 38400;
  std::uint16_t examined_ = 0;
  bool hangUpDue_ = false;
  std::string output_;
  std::vector<Received> transcript_;
  std::vector<Command> commands_;
  int forgottenCommands_ = 0;
  std::size_t wrongSpeed_ = 0;
  LoadReport load_;
  unsigned noise_ = 12345;  // state of the echo scrambler
};

}  // namespace brenmoor::sim
