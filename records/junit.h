#pragma once

#include <string>

#include "diagnosis/diagnosis.h"
#include "records/record.h"
#include "status/status.h"

namespace brenmoor::records {

// Writes the run as JUnit XML, as CI servers read it, into `path` (whole or
// not at all): one test suite for the board, a test case for each selected
// pair and one for the download. A pair that read back wrong is a failure
// naming its marked pins; one the run did not get to, or whose pod stopped
// answering, is an error, and so is a failure of the platform. Times in
// seconds. It reads the run's outcome; its diagnosis, made once with it, is
// the record's and the printed run's, and no part of the XML.
[[nodiscard]] Status WriteJUnit(const diagnosis::DiagnosedRun& run, const StationInfo& station,
                                const std::string& path);

}  // namespace brenmoor::records
