#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "status/status.h"
#include "support/status_kinds.h"

namespace brenmoor {

// A kind in a failed assertion, by its name.
inline void PrintTo(StatusKind kind, std::ostream* out) { *out << testsupport::KindName(kind); }

}  // namespace brenmoor

namespace brenmoor::testsupport {

// For EXPECT_TRUE and ASSERT_TRUE on a Status: a failure shows the
// status's error text, which says why the line or the file failed.
inline ::testing::AssertionResult IsOk(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess() << "no error";
  return ::testing::AssertionFailure() << "error: " << status.error;
}

}  // namespace brenmoor::testsupport
