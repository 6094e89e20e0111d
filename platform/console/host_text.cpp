/*
 * Turns UTF-8 into CP437 one character at a time, then shortens the result. Converting first makes
 * one byte one cell, so the cut counts cells and cannot split a character.
 */
#include "platform/console/host_text.h"

#include <optional>

#include "platform/console/cp437.h"

namespace torvek {

namespace {

constexpr char unshown = '?';
constexpr std::string_view ellipsis = "...";

struct Decoded {
  char32_t cp;
  std::size_t length;  // bytes taken; 0 marks a byte that is not UTF-8
};

Decoded decode_utf8(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {lead, 1};
  // Continuation bytes and the leads 0xC0 and 0xC1, which could only start overlong forms, get
  // length 0.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || s.size() < length) return {0, 0};
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {0, 0};
  return {cp, length};
}

// ASCII maps to itself and the upper half is searched backwards through the table; control codes
// match neither and give no glyph.
std::optional<unsigned char> glyph_for(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
  for (int ch = 0x80; ch <= 0xFF; ++ch)
    if (cp437_to_unicode(static_cast<unsigned char>(ch)) == cp) return static_cast<unsigned char>(ch);
  return std::nullopt;
}

}  // namespace

std::string cp437_of_utf8(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const Decoded d = decode_utf8(utf8);
    const std::optional<unsigned char> glyph = d.length == 0 ? std::nullopt : glyph_for(d.cp);
    out += glyph ? static_cast<char>(*glyph) : unshown;
    // A bad byte is skipped alone, so decoding picks up again at the very next byte.
    utf8.remove_prefix(d.length == 0 ? 1 : d.length);
  }
  return out;
}

std::string shortened_in_middle(std::string_view text, std::size_t cells) {
  if (text.size() <= cells) return std::string(text);
  if (cells <= ellipsis.size()) return std::string(text.substr(0, cells));
  // For 20 cells 17 remain beside the dots: 8 for the tail and 9 for the head, which gets the odd
  // one.
  const std::size_t tail = (cells - ellipsis.size()) / 2;
  const std::size_t head = cells - ellipsis.size() - tail;
  return std::string(text.substr(0, head)) + std::string(ellipsis) + std::string(text.substr(text.size() - tail));
}

std::string host_text(std::string_view utf8, std::size_t cells) {
  return shortened_in_middle(cp437_of_utf8(utf8), cells);
}

}  // namespace torvek
