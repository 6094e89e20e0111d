// Outside text (a path, a serial, a word of the command line) put on one
// line of a file the program writes, a map's or a report's comment or
// header: its control bytes escaped, so that a newline in a file name
// cannot end the line and make what follows it a line of the file's own.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

// "\n" -> "\\n", "\r" -> "\\r", "\t" -> "\\t", any other byte below 0x20
// and 0x7F -> "\\xHH"; every other byte as it is.
std::string escaped_line(std::string_view text);

}  // namespace torvek
