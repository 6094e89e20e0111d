/*
 * Holds the rules by which characters and escape sequences become keys, for the key parser and the
 * key table. A typed code point becomes a control code, an ASCII byte or a CP437 byte, and a
 * letter after Esc may become an Alt key. The bytes of a sequence are sorted by place, so that the
 * parser can skip an unknown one whole. An empty key string means that the input has no key; the
 * parser still takes its bytes.
 */
#include "platform/terminal/term_keys.h"

#include <array>

#include "platform/console/cp437.h"

namespace torvek {

namespace {

constexpr char32_t del_char = 127;
constexpr char32_t first_high = 128;

// The size must follow the rows: too small does not compile, too large leaves empty entries at the
// end.
constexpr std::array<KeySequence, 42> sequences = {{
    {"\033OP", key::f1},         {"\033OQ", key::f2},
    {"\033OR", key::f3},         {"\033OS", key::f4},
    {"\033[11~", key::f1},       {"\033[12~", key::f2},
    {"\033[13~", key::f3},       {"\033[14~", key::f4},
    {"\033[[A", key::f1},        {"\033[[B", key::f2},
    {"\033[[C", key::f3},        {"\033[[D", key::f4},
    {"\033[[E", key::f5},        {"\033[15~", key::f5},
    {"\033[17~", key::f6},       {"\033[18~", key::f7},
    {"\033[19~", key::f8},       {"\033[20~", key::f9},
    {"\033[1~", key::home},      {"\033[4~", key::end},
    {"\033[H", key::home},       {"\033[F", key::end},
    {"\033OH", key::home},       {"\033OF", key::end},
    {"\033[7~", key::home},      {"\033[8~", key::end},
    {"\033[2~", key::insert},    {"\033[3~", key::del},
    {"\033[5~", key::page_up},   {"\033[6~", key::page_down},
    {"\033[A", key::up},         {"\033[B", key::down},
    {"\033[C", key::right},      {"\033[D", key::left},
    {"\033OA", key::up},         {"\033OB", key::down},
    {"\033OC", key::right},      {"\033OD", key::left},
    {"\033[Z", key::shift_tab},  {"\033[1;5D", key::ctrl_left},
    {"\033[1;5C", key::ctrl_right}, {"\033[1;5F", key::ctrl_end},
}};

}  // namespace

// Typed characters come back to CP437 only where that gives a byte above
// 127: the glyphs of codes 1 to 31 and 127 would come back as control keys.
std::optional<unsigned char> typed_cp437(char32_t ch) {
  if (ch < first_high) return std::nullopt;
  // An int, because an unsigned char could not pass 255 and the loop would not end when nothing
  // matches.
  for (int b = first_high; b <= 255; ++b)
    if (cp437_to_unicode(static_cast<unsigned char>(b)) == ch) return static_cast<unsigned char>(b);
  return std::nullopt;
}

// Backspace arrives as 8 or as 127 depending on the terminal, so both give the same key. A control
// code without a case, such as 1, fails the ASCII range, is turned away by typed_cp437 and ends as
// "".
std::string key_for_char(char32_t ch) {
  switch (ch) {
    case '\r':
    case '\n':
      return std::string(1, key::enter);
    case '\t':
      return std::string(1, key::tab);
    case '\b':
    case del_char:
      return std::string(1, key::backspace);
    default:
      break;
  }
  if (ch >= ' ' && ch < del_char) return std::string(1, static_cast<char>(ch));
  if (const auto b = typed_cp437(ch)) return std::string(1, static_cast<char>(*b));
  return "";
}

std::string key_after_escape(char32_t next) {
  switch (next) {
    case 'c':
    case 'C':
      return key::extended(key::alt_c);
    case 'r':
    case 'R':
      return key::extended(key::alt_r);
    default:
      return "";
  }
}

bool opens_sequence(char32_t next) { return next == '[' || next == 'O'; }

// In ESC [ 1 ; 2 P the bytes 1, ; and 2 are inside and P is last. The index matters for a second
// [: right after the introducer it is inside, so that ESC [ [ A ends at the A, but anywhere later
// it is a final byte.
SequencePlace place_in_sequence(char32_t introducer, std::size_t index, char32_t ch) {
  // The linux console's F1 to F5 are Esc [ [ and a letter.
  if (introducer == '[' && index == 0 && ch == '[') return SequencePlace::inside;
  if (ch >= 0x20 && ch <= 0x3F) return SequencePlace::inside;
  if (ch >= 0x40 && ch <= 0x7E) return SequencePlace::last;
  // Control bytes, 127 and anything above: the parser ends the broken sequence before such a byte
  // and reads it afresh.
  return SequencePlace::outside;
}

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const KeySequence> fixed_key_sequences() { return sequences; }

}  // namespace torvek
