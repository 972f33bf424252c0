#pragma once

#include <string>

namespace brenmoor {

// What kind of failure a Status reports, for a caller that acts on it (the
// report of a port that could not be opened words a held port and a refused
// user each its own way; the finder probes no held port). Set where the
// system's error number is known; the error text says the rest.
enum class StatusKind {
  Other,    // a failure no caller tells apart: only its text says what it was
  Busy,     // the device is held by another program
  Denied,   // the system refuses this user the device
  Missing,  // the device is not there (nothing at its path, or a link that points nowhere)
};

// Outcome of an operation on the platform (the line, a file): empty error
// when it succeeded, else what failed and the system's reason, ready to be
// shown to the operator.
struct Status {
  std::string error;
  StatusKind kind = StatusKind::Other;  // of a failure; an ok Status has none
  bool ok() const { return error.empty(); }
};

}  // namespace brenmoor
