// The PC character set as glibc's iconv knows it, an independent source to
// check the program's own table against. iconv has code points 0 to 31 and
// 127 as control codes, not as the glyphs the screen shows for them.
#pragma once

#include <optional>
#include <string>

namespace torvek::testing {

// The UTF-8 text iconv makes of one CP437 byte; nullopt when it cannot.
std::optional<std::string> cp437_utf8_by_iconv(unsigned char byte);

// The code point iconv makes of one CP437 byte; nullopt when it cannot.
std::optional<char32_t> cp437_code_point_by_iconv(unsigned char byte);

}  // namespace torvek::testing
