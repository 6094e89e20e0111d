// The host's clock as a person reads it in a map's header.
#pragma once

#include <ctime>
#include <string>

namespace torvek {

// `when` in UTC, "2026-12-24T03:52:17Z".
std::string utc_timestamp(std::time_t when);

// The present moment so.
std::string utc_timestamp();

}  // namespace torvek
