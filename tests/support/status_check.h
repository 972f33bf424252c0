#pragma once

#include <gtest/gtest.h>

#include "link/status.h"

namespace brenmoor::testsupport {

// For EXPECT_TRUE and ASSERT_TRUE on a link::Status: a failure shows the
// status's error text, which says why the line or the file failed.
inline ::testing::AssertionResult IsOk(const link::Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess() << "no error";
  return ::testing::AssertionFailure() << "error: " << status.error;
}

}  // namespace brenmoor::testsupport
