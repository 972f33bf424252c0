#pragma once

#include <string>

namespace brenmoor::link {

// Outcome of an operation on the platform (the line, a file): empty error
// when it succeeded, else what failed and the system's reason, ready to be
// shown to the operator.
struct Status {
  std::string error;
  bool ok() const { return error.empty(); }
};

}  // namespace brenmoor::link
