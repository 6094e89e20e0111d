#include "platform/base/letter_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace torvek {
namespace {

struct LetterCase {
  unsigned char in, out;
};

// The neighbours of a and z, the upper-case letters themselves, and bytes
// from 128 up that a Latin-1 locale would call lower-case letters.
constexpr LetterCase cases[] = {
    {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 'A'}, {'Z', 'Z'}, {'`', '`'}, {'{', '{'}, {'@', '@'},
    {'[', '['}, {'0', '0'}, {0x00, 0x00}, {0xE0, 0xE0}, {0xE9, 0xE9}, {0xFF, 0xFF}, {0x81, 0x81},
};

TEST(LetterCase, OnlyAToZChange) {
  for (const LetterCase& c : cases)
    EXPECT_EQ(static_cast<unsigned char>(upper_case_letter(static_cast<char>(c.in))), c.out) << int{c.in};
}

TEST(LetterCase, AStringKeepsItsLength) {
  EXPECT_EQ(upper_cased("torvek1.dat"), "TORVEK1.DAT");
  EXPECT_EQ(upper_cased(std::string_view("a\0b", 3)), std::string_view("A\0B", 3));
  EXPECT_EQ(upper_cased(""), "");
}

}  // namespace
}  // namespace torvek
