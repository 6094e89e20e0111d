/*
 * Converts single CP437 bytes with iconv, to UTF-8 text or, by way of UTF-32, to a code point.
 */
#include "tests/support/iconv_cp437.h"

#include <iconv.h>

#include <array>

namespace torvek::testing {

namespace {

std::optional<std::string> convert(unsigned char byte, const char* to) {
  const iconv_t cd = ::iconv_open(to, "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  std::array<char, 16> out{};
  char* in_at = in;
  char* out_at = out.data();
  std::size_t in_left = sizeof in;
  std::size_t out_left = out.size();
  const std::size_t n = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (n == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  return std::string(out.data(), out.size() - out_left);
}

}  // namespace

std::optional<std::string> cp437_utf8_by_iconv(unsigned char byte) { return convert(byte, "UTF-8"); }

std::optional<char32_t> cp437_code_point_by_iconv(unsigned char byte) {
  // Naming the byte order keeps a byte order mark out of the output, so one character is exactly
  // four bytes.
  const std::optional<std::string> be = convert(byte, "UTF-32BE");
  if (!be || be->size() != 4) return std::nullopt;
  char32_t cp = 0;
  // Byte 0xDB gives 00 00 25 88 and so 0x2588; without the cast a signed 0x88 would set all the
  // higher bits.
  for (char c : *be) cp = cp << 8 | static_cast<unsigned char>(c);
  return cp;
}

}  // namespace torvek::testing
