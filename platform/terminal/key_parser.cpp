#include "platform/terminal/key_parser.h"

#include <optional>

#include "platform/console/keys.h"
#include "platform/terminal/term_keys.h"

namespace torvek {

namespace {

constexpr unsigned char esc_byte = 0x1B;

ParsedInput key_of(std::size_t length, std::string key) { return {InputKind::key, length, std::move(key)}; }

ParsedInput partial() { return {InputKind::partial, 0, ""}; }

// A character of UTF-8 at the start of `bytes`: its code point and length;
// no code point for a byte that starts no valid character; a length of 0
// while the character is not all there yet.
struct Utf8Char {
  std::optional<char32_t> ch;
  std::size_t length = 1;
};

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte or one UTF-8 never uses
}

Utf8Char decode_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t n = utf8_length(lead);
  if (n == 0) return {};
  if (n == 1) return {lead, 1};
  char32_t ch = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= bytes.size()) return {std::nullopt, 0};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return {};
    ch = (ch << 6) | (b & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = ch >= smallest[n] && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
  if (!valid) return {};
  return {ch, n};
}

// A typed character; bytes that start none are dropped one by one.
ParsedInput parse_char(std::string_view bytes, bool complete) {
  const Utf8Char c = decode_utf8(bytes);
  if (c.length == 0) return complete ? key_of(bytes.size(), "") : partial();
  if (!c.ch) return key_of(1, "");
  return key_of(c.length, key_for_char(*c.ch));
}

// Esc and `introducer` opened a sequence the table does not know: it runs
// to its final byte, and a byte that cannot belong to it is left as a key
// of its own.
ParsedInput skip_unknown_sequence(std::string_view bytes, bool complete) {
  const auto introducer = static_cast<char32_t>(bytes[1]);
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    switch (place_in_sequence(introducer, i - 2, static_cast<unsigned char>(bytes[i]))) {
      case SequencePlace::inside:
        break;
      case SequencePlace::last:
        return key_of(i + 1, "");
      case SequencePlace::outside:
        return key_of(i, "");
    }
  }
  return complete ? key_of(bytes.size(), "") : partial();
}

ParsedInput parse_escape(std::string_view bytes, const KeyTable& table, bool complete) {
  if (!complete && may_grow_into_entry(table, bytes)) return partial();
  if (const KeyEntry* e = longest_match(table, bytes)) return key_of(e->bytes.size(), e->key);
  const std::string lone_esc(1, key::esc);
  if (bytes.size() == 1) return complete ? key_of(1, lone_esc) : partial();
  const auto next = static_cast<unsigned char>(bytes[1]);
  // A control byte after Esc (another Esc, Enter) is a key of its own.
  if (next < ' ') return key_of(1, lone_esc);
  if (opens_sequence(next)) return skip_unknown_sequence(bytes, complete);
  const Utf8Char c = decode_utf8(bytes.substr(1));
  if (c.length == 0) return complete ? key_of(bytes.size(), "") : partial();
  if (!c.ch) return key_of(2, "");
  return key_of(1 + c.length, key_after_escape(*c.ch));
}

}  // namespace

ParsedInput parse_input(std::string_view bytes, const KeyTable& table, bool complete) {
  if (bytes.empty()) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == ctrl_c) return {InputKind::interrupt, 1, ""};
  if (first == ctrl_z) return {InputKind::suspend, 1, ""};
  if (first == esc_byte) return parse_escape(bytes, table, complete);
  return parse_char(bytes, complete);
}

void feed(KeyInput& input, std::string_view bytes) { input.waiting.append(bytes); }

ParsedInput take_input(KeyInput& input, const KeyTable& table, bool complete) {
  ParsedInput parsed = parse_input(input.waiting, table, complete);
  input.waiting.erase(0, parsed.length);
  return parsed;
}

}  // namespace torvek
