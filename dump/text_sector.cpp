#include "dump/text_sector.h"

#include <array>
#include <cstdint>

namespace torvek {

namespace {

enum class ByteKind : std::uint8_t {
  // Printable ASCII, the high bytes of UTF-8, code page 437 and bit-7
  // letters, and the control bytes plain text has.
  text,
  // Print controls of word processors (bold, underline, soft hyphens),
  // and 255, which UTF-8 never uses, nor a bit-7 letter, and which code
  // page 437 has only as a rare blank: text may hold a few of them;
  // binary data, and the tables of small negative numbers in programs,
  // hold many.
  control,
  // Never in text: NUL before the end (0) and DEL (127).
  binary,
};

constexpr std::array<ByteKind, 256> byte_kinds() {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 32; ++b) kinds[b] = ByteKind::control;
  for (int b : {8, 9, 10, 12, 13, 26, 27}) kinds[b] = ByteKind::text;  // BS TAB LF FF CR, end-of-file mark, ESC
  kinds[0] = ByteKind::binary;
  kinds[127] = ByteKind::binary;
  kinds[255] = ByteKind::control;
  return kinds;
}

constexpr std::array<ByteKind, 256> kinds = byte_kinds();

// At most one print control per this many bytes of text: two bold words
// on every line still pass. Measured on real files, text holds none, and
// the rare compressed or executable sector without NUL or DEL holds
// dozens.
constexpr std::size_t bytes_per_control = 16;

std::size_t length_before_nul_tail(std::string_view sector) {
  std::size_t n = sector.size();
  while (n > 0 && sector[n - 1] == '\0') --n;
  return n;
}

}  // namespace

bool looks_like_text(std::string_view sector) {
  const std::string_view body = sector.substr(0, length_before_nul_tail(sector));
  if (body.empty()) return false;
  std::size_t controls = 0;
  for (const char c : body) {
    switch (kinds[static_cast<unsigned char>(c)]) {
      case ByteKind::text:
        break;
      case ByteKind::control:
        ++controls;
        break;
      case ByteKind::binary:
        return false;
    }
  }
  return controls * bytes_per_control <= body.size();
}

std::optional<std::size_t> bytes_before_padding(std::string_view sector) {
  const std::size_t real = length_before_nul_tail(sector);
  if (real == 0 || real == sector.size()) return std::nullopt;
  if (sector.substr(0, real).find('\0') != std::string_view::npos) return std::nullopt;
  return real;
}

}  // namespace torvek
