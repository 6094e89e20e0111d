/*
 * Compares utc_timestamp with fixed moments, under a changed local time zone and against the
 * running clock.
 */
#include "platform/base/utc_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace torvek {
namespace {

struct Moment {
  std::time_t when;
  const char* text;
};

// Seconds since 1970 as date -u -d gives them.
constexpr Moment moments[] = {
    {0, "1970-01-01T00:00:00Z"},
    {1798084337, "2026-12-24T03:52:17Z"},
    {1709251199, "2024-02-29T23:59:59Z"},
    {2147483648, "2038-01-19T03:14:08Z"},  // past a 32-bit time_t
};

TEST(UtcTime, WritesTheMomentInUtc) {
  for (const Moment& m : moments) EXPECT_EQ(utc_timestamp(m.when), m.text) << m.when;
}

TEST(UtcTime, TheLocalTimeZoneDoesNotCount) {
  const char* was = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv gave.
  const std::string before = was ? was : "";
  ::setenv("TZ", "XYZ-5:30", 1);
  ::tzset();
  // In TZ a minus sign means east of Greenwich, so local time here would read 09:22:17.
  EXPECT_EQ(utc_timestamp(1798084337), "2026-12-24T03:52:17Z");
  if (was) ::setenv("TZ", before.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(UtcTime, NowIsTheHostsClock) {
  const std::time_t before = std::time(nullptr);
  const std::string now = utc_timestamp();
  const std::time_t after = std::time(nullptr);
  // The second may turn between the calls, so either neighbouring reading is accepted.
  EXPECT_TRUE(now == utc_timestamp(before) || now == utc_timestamp(after)) << now;
}

}  // namespace
}  // namespace torvek
