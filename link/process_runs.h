#pragma once

#include <QtGlobal>

namespace brenmoor::link {

// Whether process `pid` is running on this machine: one that the caller may
// not look at (another user's) runs too.
bool ProcessRuns(qint64 pid);

}  // namespace brenmoor::link
