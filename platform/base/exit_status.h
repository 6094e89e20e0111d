// The exit statuses every form of the program ends with, so the full
// screen, torvek dump and torvek rescue answer a script alike.
#pragma once

namespace torvek {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // a failure: what failed is said on standard error
inline constexpr int exit_usage = 2;    // bad arguments, no terminal, terminal too small

}  // namespace torvek
