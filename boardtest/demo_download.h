#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boardtest/run_state.h"

namespace brenmoor::boardtest {

// The S-record file of the demonstration program and its boot loader.
inline constexpr std::string_view kDemoFileName = "812demoBoot.S19";

// The demo file's path in `folder`, with one separator whether or not the
// folder ends in one, in the platform's form (backslashes on Windows).
std::string DemoFilePath(const std::string& folder);

// Splits a file's content into lines. A line ends at CR LF, a lone CR or a
// lone LF, none of which belongs to the line; a last line without an end is
// a line too. Bytes are kept exactly, NUL included.
std::vector<std::string> SplitLines(std::string_view content);

// Erases the target's EEPROM and sends the demo file at 1200 baud, record
// after record with nothing between them, then puts the line back to 38400
// baud and tells the operator. The pod's answers are awaited but not judged.
// A file that cannot be read is the platform's error report.
StepEnd DemoDownload(RunState& run, const std::string& programFolder);

}  // namespace brenmoor::boardtest
