#pragma once

#include <string>

#include "boardtest/run_outcome.h"
#include "records/record.h"
#include "status/status.h"

namespace brenmoor::records {

// Writes the run as JUnit XML, as CI servers read it, into `path` (whole or
// not at all): one test suite for the board, a test case for each selected
// pair and one for the download. A pair that read back wrong is a failure
// naming its marked pins; one the run did not get to, or whose pod stopped
// answering, is an error, and so is a failure of the platform. Times in
// seconds.
[[nodiscard]] Status WriteJUnit(const boardtest::RunOutcome& outcome, const StationInfo& station,
                                const std::string& path);

}  // namespace brenmoor::records
