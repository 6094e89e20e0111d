/*
 * Formats a time in UTC through gmtime_r, which fills the caller's own struct instead of shared
 * storage.
 */
#include "platform/base/utc_time.h"

namespace torvek {

std::string utc_timestamp(std::time_t when) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string utc_timestamp() { return utc_timestamp(std::time(nullptr)); }

}  // namespace torvek
