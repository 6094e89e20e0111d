// The keys that end an entry field, and the exit key code each one gives.
#pragma once

#include <optional>
#include <string_view>

namespace torvek {

// The exit key code for Enter, Up, Down, Esc, Tab or F1; nothing for any
// other key string.
std::optional<int> leaving_code(std::string_view key_string);

}  // namespace torvek
