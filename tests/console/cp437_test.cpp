// The glyph table against sources of its own: glibc's iconv for the codes
// it maps to characters, the PC's glyphs for the control codes spelt out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console/cp437.h"
#include "tests/support/iconv_cp437.h"

namespace torvek {
namespace {

std::string byte_text(int b) { return std::string(1, static_cast<char>(b)); }

TEST(Cp437, CodesFrom32DrawAsIconvHasThem) {
  for (int b = 32; b <= 255; ++b) {
    if (b == 127) continue;
    const std::optional<std::string> utf8 = testing::cp437_utf8_by_iconv(static_cast<unsigned char>(b));
    const std::optional<char32_t> cp = testing::cp437_code_point_by_iconv(static_cast<unsigned char>(b));
    ASSERT_TRUE(utf8 && cp) << "iconv has no CP437 character " << b;
    EXPECT_EQ(cp437_to_unicode(static_cast<unsigned char>(b)), *cp) << "CP437 " << b;
    EXPECT_EQ(cp437_to_utf8(byte_text(b)), *utf8) << "CP437 " << b;
  }
}

TEST(Cp437, ControlCodesDrawAsThePcGlyphs) {
  // Code 0 is a blank; 1 to 31 and 127 have glyphs of their own.
  const char* const glyphs[32] = {
      " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
      "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
      "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
      "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
  };
  for (int b = 0; b < 32; ++b) EXPECT_EQ(cp437_to_utf8(byte_text(b)), glyphs[b]) << "CP437 " << b;
  EXPECT_EQ(cp437_to_utf8(byte_text(127)), "⌂");
}

}  // namespace
}  // namespace torvek
