// A name from a file system as one field of a line: a damaged or hostile
// disk can hold any byte in a name, and a tab, a newline or a terminal's
// escape must neither split the line nor reach the terminal. Control
// bytes (C0, DEL, the C1 range whether raw or UTF-8), bytes that are no
// UTF-8 and the backslash itself are written \xNN and \\.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

std::string listed_text(std::string_view name);

}  // namespace torvek
