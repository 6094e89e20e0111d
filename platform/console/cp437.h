// The PC character set (code page 437) as Unicode, for drawing the screen
// model on a UTF-8 terminal and for reading it as text in tests.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

char32_t cp437_to_unicode(unsigned char ch);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// The UTF-8 text of a run of CP437 characters.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace torvek
