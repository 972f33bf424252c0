#pragma once

#include <string>
#include <vector>

#include "boardtest/eeprom_image.h"
#include "boardtest/run_outcome.h"
#include "boardtest/run_state.h"

namespace brenmoor::boardtest {

// Reads the EEPROM back through the pod's examine, at the line's run speed,
// and compares it with what the file put there: "mm ADDR" for the first byte
// of each span, an empty line for each next byte, "." to end. Each byte's
// echo is awaited with the one-second waitfor of every examine; a pod that
// does not show it stops the read-back there. Its share of the progress bar
// is `steps`, advanced as the bytes are compared.
ReadBackOutcome ReadBack(RunState& run, const EepromImage& image, int steps);

// What the operator is told of a read-back: the download's last box.
std::string ReadBackMessage(const ReadBackOutcome& found);

// The log's lines on what the read-back found.
std::vector<std::string> ReadBackLog(const ReadBackOutcome& found);

}  // namespace brenmoor::boardtest
