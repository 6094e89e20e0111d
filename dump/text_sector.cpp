#include "dump/text_sector.h"

#include <array>
#include <cstdint>

namespace torvek {

namespace {

enum class ByteKind : std::uint8_t {
  // Printable ASCII and the control bytes plain text has.
  text,
  // Print controls of word processors (bold, underline, soft hyphens),
  // and 255, which UTF-8 never uses, nor a bit-7 letter, and which code
  // page 437 has only as a rare blank: text may hold a few of them;
  // binary data, and the tables of small negative numbers in programs,
  // hold many.
  control,
  // Never in text: NUL before the end (0) and DEL (127).
  binary,
  // Bytes 128 to 254: a UTF-8 continuation (128 to 191), a UTF-8 lead of
  // a sequence of 2, 3 or 4 bytes, or none (192, 193, 245 to 254). Outside
  // UTF-8 a code-page-437 letter, a box-drawing piece or a bit-7 letter.
  continuation,
  lead2,
  lead3,
  lead4,
  high,
};

constexpr std::array<ByteKind, 256> byte_kinds() {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 32; ++b) kinds[b] = ByteKind::control;
  for (int b : {8, 9, 10, 12, 13, 26, 27}) kinds[b] = ByteKind::text;  // BS TAB LF FF CR, end-of-file mark, ESC
  kinds[0] = ByteKind::binary;
  kinds[127] = ByteKind::binary;
  for (int b = 128; b < 192; ++b) kinds[b] = ByteKind::continuation;
  for (int b = 192; b < 255; ++b) kinds[b] = ByteKind::high;
  for (int b = 194; b < 224; ++b) kinds[b] = ByteKind::lead2;
  for (int b = 224; b < 240; ++b) kinds[b] = ByteKind::lead3;
  for (int b = 240; b < 245; ++b) kinds[b] = ByteKind::lead4;
  kinds[255] = ByteKind::control;
  return kinds;
}

constexpr std::array<ByteKind, 256> kinds = byte_kinds();

// At most one print control per this many bytes of text: two bold words
// on every line still pass. Measured on real files, text holds none, and
// the rare compressed or executable sector without NUL or DEL holds
// dozens.
constexpr std::size_t bytes_per_control = 16;

// At most this share of the bytes may have bit 7 set outside UTF-8. Text
// in code page 437 has a few per cent, word-processor text with bit 7 on
// the last letter of each word about a fifth; random bytes, as compressed
// data is, half; a rule drawn with one box piece counts once. It is what
// tells a short piece of such data, the last sector of a photo, from a
// document's end: too few bytes there for the controls to tell.
constexpr std::size_t high_share_divisor = 3;

std::size_t length_before_nul_tail(std::string_view sector) {
  std::size_t n = sector.size();
  while (n > 0 && sector[n - 1] == '\0') --n;
  return n;
}

struct Counts {
  std::size_t controls = 0;
  std::size_t odd_high = 0;  // bit 7 set, not in a UTF-8 sequence
  bool binary = false;
};

Counts count(std::string_view body) {
  Counts c;
  // Continuations still owed to the UTF-8 sequence under way, and its
  // bytes so far. The sector may begin inside a sequence that the one
  // before holds the start of: those continuations count as UTF-8.
  int owed = 0;
  std::size_t sequence = 0;
  bool at_start = true;
  unsigned char previous = 0;
  for (const char ch : body) {
    const unsigned char b = static_cast<unsigned char>(ch);
    const ByteKind kind = kinds[b];
    if (kind == ByteKind::text && owed == 0) {  // nearly every byte of a document
      at_start = false;
      previous = b;
      continue;
    }
    if (kind == ByteKind::continuation && owed > 0) {
      ++sequence;
      if (--owed == 0) sequence = 0;
      previous = b;
      continue;
    }
    if (owed > 0) {  // a sequence cut short: its bytes are no UTF-8
      c.odd_high += sequence;
      owed = 0;
      sequence = 0;
    }
    // A run of one high byte, a rule drawn with one box piece, counts once.
    const bool repeated = b >= 128 && b == previous;
    previous = b;
    if (repeated) continue;
    if (kind == ByteKind::continuation) {
      if (!at_start) ++c.odd_high;
      continue;
    }
    at_start = false;
    switch (kind) {
      case ByteKind::text:
      case ByteKind::continuation:
        break;
      case ByteKind::control:
        ++c.controls;
        break;
      case ByteKind::binary:
        c.binary = true;
        return c;
      case ByteKind::lead2:
      case ByteKind::lead3:
      case ByteKind::lead4:
        owed = kind == ByteKind::lead2 ? 1 : kind == ByteKind::lead3 ? 2 : 3;
        sequence = 1;
        break;
      case ByteKind::high:
        ++c.odd_high;
        break;
    }
  }
  // A sequence still open at the end goes on in the next sector.
  return c;
}

}  // namespace

bool looks_like_text(std::string_view sector) {
  const std::string_view body = sector.substr(0, length_before_nul_tail(sector));
  if (body.empty()) return false;
  const Counts c = count(body);
  return !c.binary && c.controls * bytes_per_control <= body.size() &&
         c.odd_high * high_share_divisor <= body.size();
}

std::optional<std::size_t> bytes_before_padding(std::string_view sector) {
  const std::size_t real = length_before_nul_tail(sector);
  if (real == 0 || real == sector.size()) return std::nullopt;
  if (sector.substr(0, real).find('\0') != std::string_view::npos) return std::nullopt;
  return real;
}

}  // namespace torvek
