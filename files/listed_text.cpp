/*
 * Escapes a name in one pass from left to right: the byte at each position picks a branch that
 * appends it as it is or escaped, then moves on by what it consumed. From 0x80 up, utf8_length
 * makes the choice.
 */
#include "files/listed_text.h"

namespace torvek {

namespace {

void hex_byte(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 0xf];
}

// The length of the UTF-8 sequence at `s`, 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto follows = [&](std::size_t i) { return i < s.size() && (b(i) & 0xc0) == 0x80; };
  const unsigned char c = b(0);
  // 0xc0 and 0xc1 could only begin overlong forms, so they fall through to 0 like a stray
  // continuation byte.
  if (c >= 0xc2 && c <= 0xdf) return follows(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if (!follows(1) || !follows(2)) return 0;
    if (c == 0xe0 && b(1) < 0xa0) return 0;
    // ed a0 80 would decode to U+D800, the first surrogate.
    if (c == 0xed && b(1) >= 0xa0) return 0;
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if (c == 0xf0 && b(1) < 0x90) return 0;
    if (c == 0xf4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string listed_text(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Doubled, so that a name holding the four characters \x41 differs from an escaped byte.
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      hex_byte(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8_length(name.substr(i)); n == 0) {
      // One byte only, then the scan resumes: e2 82 41 gives \xe2\x82A.
      hex_byte(out, c);
      ++i;
    } else if (n == 2 && c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0) {
      // U+0080 to U+009F: the C1 controls, a terminal's escapes.
      hex_byte(out, c);
      hex_byte(out, static_cast<unsigned char>(name[i + 1]));
      i += 2;
    } else {
      out.append(name.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace torvek
