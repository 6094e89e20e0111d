/*
 * Turns a missing requirement into a skip or a failure, as the environment asks.
 */
#include "tests/support/skip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace torvek::testing {

bool skips_are_failures() {
  const char* value = std::getenv("TORVEK_NO_SKIPS");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

void skip_or_fail(const std::string& reason) {
  // GTEST_FAIL returns from this function, so the skip below is not reached.
  if (skips_are_failures()) GTEST_FAIL() << reason << " (TORVEK_NO_SKIPS is set, so this does not skip)";
  GTEST_SKIP() << reason;
}

}  // namespace torvek::testing
