#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The BDM pod's command language: what the program writes and what it waits
// for. Every command text the program sends is formed here and nowhere else.
namespace brenmoor::link::cmd {

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kCr = "\r";

// Prompts of the pod's monitor.
inline constexpr std::string_view kReadyPrompt = ">";     // after a reset of the pod
inline constexpr std::string_view kStoppedPrompt = "S>";  // with the target stopped
inline constexpr std::string_view kDialoguePrompt = ":";  // start-up dialogue

// Start-up dialogue of a pod that does not show its prompt after a reset:
// "1" without terminator, then the crystal frequency in kHz.
inline constexpr std::string_view kDialogueChoice = "1";
inline constexpr std::string_view kDialogueClock = "16000";

inline constexpr std::string_view kStop = "stop";
inline constexpr std::string_view kDevice = "device 812a4";
inline constexpr std::string_view kReset = "reset";
inline constexpr std::string_view kEndExamine = ".";
inline constexpr std::string_view kEepromBase = "eebase f000";
inline constexpr std::string_view kLiftEepromProtection = "mm f1 00";
inline constexpr std::string_view kBulkErase = "bulk";
inline constexpr std::string_view kLoad = "load";

// The line's settings: every run, and the demo download.
inline constexpr std::string_view kRunSettings = "38400,n,8,1";
inline constexpr std::string_view kDownloadSettings = "1200,n,8,1";
inline constexpr int kRunBaud = 38400;
inline constexpr int kDownloadBaud = 1200;

// A command line as the pod takes it: the command and CR LF.
std::string Line(std::string_view command);

// "baud 1200".
std::string Baud(int speed);

// Memory write "mm 29 ff": address and value as the caller spells them.
std::string MemoryWrite(std::string_view address, std::string_view value);

// Memory examine "mm ae".
std::string MemoryExamine(std::string_view address);

// A computed value as the pod takes it: upper-case hex, no leading zeros.
std::string BareHex(std::uint16_t value);

// HexPad: upper-case hex, with a "0" in front for 15 or less (05, 0F, 10, AA).
std::string HexPad(std::uint16_t value);

// What the pod shows for an examined byte: four upper-case hex digits of the
// address, a space and the byte as two digits ("00AE 05" for $05 at "ae").
std::string ExamineEcho(std::string_view address, std::uint16_t value);

// The byte of the last whole examine echo of `address` in the pod's output
// `text` ("... 00AE 05 ..." gives $05 for "ae"); none when no echo of that
// address is there whole, as when noise or silence took its place.
std::optional<std::uint8_t> ReadExamineEcho(std::string_view address, std::string_view text);

}  // namespace brenmoor::link::cmd
