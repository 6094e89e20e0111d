#include "dump/text_sector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// Word-processor text has nearly all of its bytes with bit 7 as marks.
// Code page 437 letters and box pieces are marks only by chance (a Greek
// letter ending a word), and so are the accented letters of Latin-1 text,
// which stand inside words as often as at their ends.
constexpr std::size_t bit7_marks_in = 10, bit7_marks_of_these = 9;
// And it has about one mark to a word: a name with an accent at its end in
// a sector of Latin-1 or code page 437 is one mark among many words.
constexpr std::size_t bytes_per_bit7_mark = 32;

// A sector's last bytes before its padding, this many or fewer: the end of
// a file, which holds too few bytes to show white space or proportions.
constexpr std::size_t short_tail_bytes = 64;

// At most one byte in this many of a body longer than a short tail may be
// unprintable: a print control, or a byte with bit 7 that is neither UTF-8,
// nor a word-processor mark, nor a piece of a code-page-437 frame. On 23
// disks of real documents every document sector had 0.82 of its bytes
// printable or more even with the marks counted against it, and the junk
// kept beside them 0.73 at most: binary data without a NUL whose controls
// and bit-7 bytes each stay under their own limit, but not both. With the
// marks and frames counted as printable, the documents of a Debian system
// have 0.93 or more (forms drawn in frames and Latin-1 letters the fewest).
constexpr std::size_t bytes_per_unprintable = 5;

constexpr std::size_t sector_bytes = 512;
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

// Per byte of a word with no byte above 127: bit 7 set where the byte is
// at least `n`, or equals `b`. Each byte is computed apart from the others
// (no borrow crosses from one byte into the next), so the masks combine.
constexpr std::uint64_t at_least(std::uint64_t w, unsigned n) { return ((w | high_bits) - ones * n) & high_bits; }
constexpr std::uint64_t equal_to(std::uint64_t w, unsigned char b) {
  return ~at_least(w ^ (ones * b), 1) & high_bits;
}

// Eight bytes at once, the bytes of nearly every word of a document:
// printable ASCII, tab, line feed or carriage return only.
constexpr bool is_plain_word(std::uint64_t w) {
  if ((w & high_bits) != 0) return false;
  const std::uint64_t line_bytes = equal_to(w, '\t') | equal_to(w, '\n') | equal_to(w, '\r');
  const std::uint64_t controls = ~at_least(w, 32) & high_bits & ~line_bytes;
  return controls == 0 && equal_to(w, 127) == 0;
}

bool is_ascii_letter(unsigned char b) {
  const unsigned char lower = b | 0x20;
  return lower >= 'a' && lower <= 'z';
}

// The punctuation of paths, names and abbreviations ("C:", "a.out",
// "notes.c", "e.g."): a letter beside one ends a word, of one letter too.
bool is_word_break(unsigned char b) { return b == ':' || b == '/' || b == '.' || b == '-'; }

bool is_blank_or_line_end(unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// Code page 437's shades, box-drawing pieces and blocks.
bool is_frame_piece(unsigned char b) { return b >= 0xB0 && b <= 0xDF; }

std::size_t length_before_nul_tail(std::string_view sector) {
  std::size_t n = sector.size();
  while (n > 0 && sector[n - 1] == '\0') --n;
  return n;
}

// A byte with bit 7 set as a word processor writes one: the last letter
// of a word, a soft blank beside a blank, a soft return before its line
// feed. A word may begin in the sector before and go on in the next.
bool is_bit7_mark(std::string_view body, std::size_t i) {
  auto at = [&](std::size_t k) { return k < body.size() ? static_cast<unsigned char>(body[k]) : ' '; };
  const unsigned char b = at(i), before = i > 0 ? at(i - 1) : 'a', after = at(i + 1);
  if (b == 0x8D) return after == '\n';
  if (b == 0xA0) return before == ' ' || before == 0xA0 || after == ' ' || after == 0xA0;
  const unsigned char low = b & 0x7F;
  if (is_ascii_letter(after & 0x7F) || !is_ascii_letter(low)) return false;
  return is_ascii_letter(before) || is_word_break(before) || is_word_break(after) || low == 'a' || low == 'A' ||
         low == 'I';  // or a word of one letter
}

// A piece of a frame drawn in code page 437 stands beside another piece,
// a blank or a line's end: "\xC9\xCD\xBB", "\xBA Name \xBA". The bytes of
// binary data seldom do.
bool is_frame_in_place(std::string_view body, std::size_t i) {
  if (!is_frame_piece(static_cast<unsigned char>(body[i]))) return false;
  // At the sector's edge the frame goes on in the sector beside it.
  if (i == 0 || i + 1 == body.size()) return true;
  auto fits = [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return is_frame_piece(b) || is_blank_or_line_end(b);
  };
  return fits(body[i - 1]) || fits(body[i + 1]);
}

struct ScanState {
  std::size_t controls = 0, odd_high = 0;
  // Continuations still owed to the UTF-8 sequence under way, and its
  // bytes so far. The sector may begin inside a sequence that the one
  // before holds the start of: those continuations count as UTF-8.
  int owed = 0;
  std::size_t sequence = 0;
  bool at_start = true;
};

// Bytes `from` to `to` of a body, one at a time; false once the sector is
// known to be binary. The state is copied into a local for the loop: the
// compiler keeps a local in registers, where a store through a char
// pointer could touch the caller's.
bool scan_bytes(const unsigned char* bytes, std::size_t from, std::size_t to, ScanState& state) {
  ScanState s = state;
  bool binary = false;
  for (std::size_t i = from; i < to && !binary; ++i) {
    const unsigned char b = bytes[i];
    const ByteKind kind = kinds[b];
    if (kind == ByteKind::text && s.owed == 0) {
      s.at_start = false;
      continue;
    }
    if (kind == ByteKind::continuation && s.owed > 0) {
      ++s.sequence;
      if (--s.owed == 0) s.sequence = 0;
      continue;
    }
    if (s.owed > 0) {  // a sequence cut short: its bytes are no UTF-8
      s.odd_high += s.sequence;
      s.owed = 0;
      s.sequence = 0;
      if (kind == ByteKind::text) continue;
    }
    // A run of one high byte, a rule drawn with one box piece, counts once;
    // but not a run of 255, the erased state of flash and the filler of
    // photo data, which text holds at most one at a time.
    if (b >= 128 && b != 255 && i > 0 && b == bytes[i - 1]) continue;
    if (kind == ByteKind::continuation) {
      s.odd_high += !s.at_start;
      continue;
    }
    s.at_start = false;
    switch (kind) {
      case ByteKind::text:
      case ByteKind::continuation:
        break;
      case ByteKind::control:
        ++s.controls;
        break;
      case ByteKind::binary:
        binary = true;
        break;
      case ByteKind::lead2:
      case ByteKind::lead3:
      case ByteKind::lead4:
        s.owed = kind == ByteKind::lead2 ? 1 : kind == ByteKind::lead3 ? 2 : 3;
        s.sequence = 1;
        break;
      case ByteKind::high:
        ++s.odd_high;
        break;
    }
  }
  state = s;
  return !binary;
}

// Whether a whole sector is printable ASCII, tab, line feed and carriage
// return only, as nearly every sector of a document is: one loop of fixed
// length without a branch, which the compiler turns into vector code (a
// loop over a body of any length it would not).
bool is_plain_sector(const unsigned char* bytes) {
  unsigned char odd = 0;
  for (std::size_t i = 0; i < sector_bytes; ++i) {
    const unsigned char b = bytes[i];
    odd |= static_cast<unsigned char>((b < 32) & (b != '\t') & (b != '\n') & (b != '\r'));
    odd |= static_cast<unsigned char>(b >= 127);
  }
  return odd == 0;
}

// The counts of a body without NULs: eight plain bytes at a time where it
// can, one by one in the words that are not plain.
void scan(std::string_view body, TextProfile& profile) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t n = body.size();
  if (n == sector_bytes && is_plain_sector(bytes)) return;  // no control, no bit 7: the counts stay 0
  ScanState state;
  bool binary = false, past_limits = false;
  std::size_t i = 0;
  for (; i + 8 <= n && !binary && !past_limits; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, sizeof w);
    if (state.owed == 0 && is_plain_word(w)) {
      state.at_start = false;
      continue;
    }
    binary = !scan_bytes(bytes, i, i + 8, state);
    // Past either limit nothing later can make it text: random bytes
    // without a NUL or a DEL stop here, not at the sector's end.
    past_limits = state.controls * bytes_per_control > n || state.odd_high * high_share_divisor > n;
  }
  if (!binary && !past_limits && i < n) binary = !scan_bytes(bytes, i, n, state);
  // A sequence still open at the end goes on in the next sector.
  profile.binary = binary;
  profile.controls = state.controls;
  profile.odd_high = state.odd_high;
}

std::size_t sequence_length(unsigned char lead) {
  const ByteKind kind = kinds[lead];
  return kind == ByteKind::lead2 ? 2 : kind == ByteKind::lead3 ? 3 : kind == ByteKind::lead4 ? 4 : 0;
}

struct PrintedHigh {
  std::size_t marks = 0;   // word-processor marks
  std::size_t frames = 0;  // of the others, pieces of a frame in place
};

// Which bytes with bit 7 set outside UTF-8, counted as the scan counts
// them, print as part of the text. Only text with many such bytes needs
// it, so the scan of every sector does not pay for it.
PrintedHigh count_printed_high(std::string_view body) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t n = body.size();
  PrintedHigh printed;
  std::size_t i = 0;
  while (i < n && kinds[bytes[i]] == ByteKind::continuation) ++i;  // the end of a letter begun before
  for (; i < n; ++i) {
    if (i + 8 <= n) {  // skips ASCII eight bytes at a time
      std::uint64_t w;
      std::memcpy(&w, bytes + i, sizeof w);
      if ((w & high_bits) == 0) {
        i += 7;
        continue;
      }
    }
    const unsigned char b = bytes[i];
    if (b < 128) continue;
    const std::size_t length = sequence_length(b);
    std::size_t k = 1;
    while (length > 0 && k < length && i + k < n && kinds[bytes[i + k]] == ByteKind::continuation) ++k;
    if (length > 0 && (k == length || i + k == n)) {  // a UTF-8 letter, or one going on in the next sector
      i += k - 1;
      continue;
    }
    if (b != 255 && i > 0 && b == bytes[i - 1]) continue;
    if (is_bit7_mark(body, i)) ++printed.marks;
    else printed.frames += is_frame_in_place(body, i);
  }
  return printed;
}

// Most text has a blank among its first few bytes.
bool has_white_space(std::string_view body) {
  for (const char c : {' ', '\n', '\t', '\r'})
    if (body.find(c) != std::string_view::npos) return true;
  return false;
}

// Each kind of unusual byte under its own limit.
bool within_byte_limits(const TextProfile& p) {
  return p.body > 0 && !p.binary && p.controls * bytes_per_control <= p.body &&
         p.odd_high * high_share_divisor <= p.body;
}

}  // namespace

TextProfile profile_text(std::string_view sector) {
  const std::string_view body = sector.substr(0, length_before_nul_tail(sector));
  TextProfile profile{.body = body.size()};
  // A NUL inside is the commonest mark of binary data, and memchr finds
  // it many bytes at a time; DEL is as sure a one. The compressed data of
  // a photo holds a NUL only after a byte 255, so about one sector in
  // seven of it has none, but nearly all of those have a DEL: without
  // this they would be scanned byte by byte, up to a limit.
  if (std::memchr(body.data(), '\0', body.size()) != nullptr ||
      std::memchr(body.data(), '\x7F', body.size()) != nullptr) {
    profile.binary = true;
    return profile;
  }
  scan(body, profile);
  if (profile.binary) return profile;
  profile.white_space = has_white_space(body);
  // Too few bytes with bit 7 for word-processor text, or for the printable
  // share to fall short, need no count.
  if (profile.odd_high * bytes_per_bit7_mark >= profile.body && within_byte_limits(profile)) {
    const PrintedHigh printed = count_printed_high(body);
    profile.bit7_letters = printed.marks;
    profile.frame_pieces = printed.frames;
  }
  return profile;
}

bool is_short_tail(std::string_view sector, const TextProfile& profile) {
  return profile.body < sector.size() && profile.body <= short_tail_bytes;
}

bool reads_as_text(const TextProfile& p) {
  if (!within_byte_limits(p)) return false;
  if (p.body <= short_tail_bytes) return true;  // too few bytes for a share
  const std::size_t printed_high = std::min(p.odd_high, p.bit7_letters + p.frame_pieces);
  return (p.controls + p.odd_high - printed_high) * bytes_per_unprintable <= p.body;
}

// Runs of 0xFF and repeated high-byte triples in photos pass the
// proportions, since a run counts once; text has white space.
bool looks_like_text(std::string_view sector, const TextProfile& p) {
  return reads_as_text(p) && (p.white_space || is_short_tail(sector, p));
}

bool looks_like_text(std::string_view sector) { return looks_like_text(sector, profile_text(sector)); }

bool is_bit7_text(const TextProfile& p) {
  return p.odd_high > 0 && p.bit7_letters * bit7_marks_in >= p.odd_high * bit7_marks_of_these &&
         p.bit7_letters * bytes_per_bit7_mark >= p.body;
}

std::optional<std::size_t> bytes_before_padding(std::string_view sector) {
  const std::size_t real = length_before_nul_tail(sector);
  if (real == 0 || real == sector.size()) return std::nullopt;
  if (sector.substr(0, real).find('\0') != std::string_view::npos) return std::nullopt;
  return real;
}

}  // namespace torvek
