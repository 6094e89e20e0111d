// Both sides of each cut of the text test: a sector exactly at a limit is
// text, one byte past it is not. Each pair differs by that byte alone, so
// a limit moved by one in either direction fails one of its two cases.
#include <gtest/gtest.h>

#include <string>

#include "dump/text_sector.h"

namespace torvek {
namespace {

constexpr std::size_t sector_bytes = 512;

std::string repeated(const std::string& unit) {
  std::string s;
  while (s.size() < sector_bytes) s += unit;
  s.resize(sector_bytes);
  return s;
}

std::string padded(std::string text) {
  text.resize(sector_bytes, '\0');
  return text;
}

const std::string letter = repeated("The total is due by Friday, please. Yours, J. Smith\r\n");

// `count` bytes `b` put into `sector` every `step` bytes from `from`.
std::string with_bytes(std::string sector, char b, std::size_t from, std::size_t step, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) sector[from + k * step] = b;
  return sector;
}

// One print control (here the bold byte 2) per 16 bytes of text: 32 in a
// full sector.
const std::string controls_at_limit = with_bytes(letter, '\x02', 0, 15, 32);
const std::string controls_past_limit = with_bytes(letter, '\x02', 0, 15, 33);

// A third of the bytes with bit 7 set outside UTF-8 (192 leads nothing):
// 170 of 512, none beside another. Each stands beside a blank, as the
// pieces of a code-page-437 form do, so that they print and the share of
// printable bytes does not refuse the sector before this limit does.
const std::string spaced = repeated("a  ");
const std::string high_at_limit = with_bytes(spaced, '\xC0', 0, 3, 170);
const std::string high_past_limit = with_bytes(spaced, '\xC0', 0, 3, 171);

// The sector opens with the last two bytes of a euro sign (E2 82 AC) whose
// first byte ends the sector before: UTF-8, not bit-7 bytes, so the 170
// others make exactly a third. The same two bytes after a letter are
// bit-7 bytes: with 169 others, one more than a third.
std::string opening_with(const std::string& head, std::size_t others) {
  std::string s = with_bytes(spaced, '\xC0', head.size() + 1, 3, others);
  return s.replace(0, head.size(), head);
}

const std::string opens_inside_a_character = opening_with("\x82\xAC", 170);
const std::string same_bytes_after_a_letter = opening_with("X\x82\xAC", 169);

// Four bytes in five printable: 30 print controls and 72 bytes with bit 7
// that are no letter, no mark and no frame (254), each kind well under its
// own limit, make 102 unprintable bytes of 512; one more is junk.
std::string unprintable(std::size_t high) {
  std::string s = with_bytes(letter, '\x02', 0, 17, 30);
  for (std::size_t k = 0, at = 3; k < high; ++k, at += 6) {
    if (s[at] == '\x02') ++at;
    s[at] = '\xFE';
  }
  return s;
}

const std::string printable_at_limit = unprintable(72);
const std::string printable_past_limit = unprintable(73);

struct Cut {
  const char* name;
  std::string sector;
  bool text;
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class TextCut : public ::testing::TestWithParam<Cut> {};

TEST_P(TextCut, TakesTheLimitAndRefusesOneMore) { EXPECT_EQ(looks_like_text(GetParam().sector), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cuts, TextCut,
    ::testing::Values(
        // A file's last sector: three bytes, one with bit 7, then the slack.
        Cut{"AThirdOfAShortTailWithBit7", padded("ab\x82"), true},
        Cut{"HalfOfAShortTailWithBit7", padded("a\x82"), false},
        Cut{"PrintControlsAtTheLimit", controls_at_limit, true},
        Cut{"OnePrintControlMore", controls_past_limit, false},
        Cut{"Bit7BytesAtTheLimit", high_at_limit, true},
        Cut{"OneBit7ByteMore", high_past_limit, false},
        Cut{"OpensInsideAUtf8Character", opens_inside_a_character, true},
        Cut{"TheSameBytesAfterALetter", same_bytes_after_a_letter, false},
        Cut{"FourBytesInFivePrintable", printable_at_limit, true},
        Cut{"OneUnprintableByteMore", printable_past_limit, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Word-processor text, whose bit 7 is cleared: at least nine in ten of
// its bytes with bit 7 are marks (a word's last letter), and there is a
// mark to every 32 bytes. `marks` words of a full sector end in one, and
// `inside` other words have bit 7 on their first letter, which is no mark.
std::string word_processor(std::size_t marks, std::size_t inside, std::size_t body = sector_bytes) {
  std::string s = repeated("the cat sat on the mat and the dog ran off.\r\n").substr(0, body);
  s.back() = '.';
  std::size_t word = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const bool word_ends = s[i] == ' ' && s[i - 1] >= 'a' && s[i - 1] <= 'z';
    if (!word_ends) continue;
    if (word < marks) s[i - 1] = static_cast<char>(s[i - 1] | 0x80);
    else if (word < marks + inside && i + 3 < s.size()) s[i + 1] = static_cast<char>(s[i + 1] | 0x80);
    ++word;
  }
  return padded(s);
}

struct Bit7Cut {
  const char* name;
  std::string sector;
  bool cleared;
};

void PrintTo(const Bit7Cut& c, std::ostream* os) { *os << c.name; }

class WordProcessorCut : public ::testing::TestWithParam<Bit7Cut> {};

TEST_P(WordProcessorCut, ClearsBit7AtTheLimitAndNotOneShort) {
  const TextProfile profile = profile_text(GetParam().sector);
  ASSERT_TRUE(looks_like_text(GetParam().sector, profile)) << "text on both sides of the limit";
  EXPECT_EQ(is_bit7_text(profile), GetParam().cleared)
      << profile.bit7_letters << " marks of " << profile.odd_high << " bytes with bit 7 in " << profile.body;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, WordProcessorCut,
    ::testing::Values(
        // 16 marks in 512 bytes are one in 32; 15 are fewer.
        Bit7Cut{"AMarkToEvery32Bytes", word_processor(16, 0), true},
        Bit7Cut{"OneMarkFewer", word_processor(15, 0), false},
        // In the 484 bytes of a last sector, 16 marks are more than one in
        // 32 and 15 fewer, but one in 33.
        Bit7Cut{"AShortBodyWithAMarkToEvery30Bytes", word_processor(16, 0, 484), true},
        Bit7Cut{"AShortBodyWithAMarkToEvery33Bytes", word_processor(15, 0, 484), false},
        // 18 marks of 20 bytes with bit 7 are nine in ten; of 21, fewer.
        Bit7Cut{"NineInTenAreMarks", word_processor(18, 2), true},
        Bit7Cut{"OneOtherBit7ByteMore", word_processor(18, 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
