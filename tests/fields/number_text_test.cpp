/*
 * Checks number conversion in both directions with tables in which each row becomes one test. One
 * direction splits a float into the text of its whole part and a fixed count of fraction digits;
 * the other reads a field's text back into a float. Results are compared exactly, so the reader
 * must land on the same float as the literal in the row.
 */
#include "fields/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torvek {
namespace {

struct Formatted {
  float value;
  int places;
  std::string whole;
  std::string fraction;
};

class NumberFormatting : public ::testing::TestWithParam<Formatted> {};

TEST_P(NumberFormatting, WholePartAndFraction) {
  const Formatted& f = GetParam();
  EXPECT_EQ(whole_part_text(f.value), f.whole);
  EXPECT_EQ(fraction_digits(f.value, f.places), f.fraction);
}

// A whole part of zero gives no digit, only the sign if there is one: -0.5 gives "-" and "5". The
// fraction is rounded by itself, so 2.25 at one place gives "3".
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberFormatting,
    ::testing::Values(Formatted{0, 0, "", ""}, Formatted{0, 1, "", "0"},
                      Formatted{360, 0, "360", ""}, Formatted{-12, 0, "-12", ""},
                      Formatted{-0.5f, 1, "-", "5"}, Formatted{0.5f, 1, "", "5"},
                      Formatted{1.3f, 1, "1", "3"}, Formatted{2.25f, 1, "2", "3"},
                      Formatted{1.96f, 1, "1", "0"}, Formatted{7.05f, 2, "7", "05"},
                      Formatted{-2.99f, 1, "-2", "0"}, Formatted{65535, 0, "65535", ""},
                      Formatted{16777216, 0, "16777216", ""},
                      Formatted{1.5f, 3, "1", "500"}, Formatted{0.001f, 3, "", "001"}));

TEST(NumberFormatting, FractionKeepsItsLengthBeyondDoublePrecision) {
  EXPECT_EQ(fraction_digits(3.0e38f, 400).size(), 400u);
  EXPECT_EQ(fraction_digits(123.0f, 30).size(), 30u);
}

struct Read {
  std::string text;
  float value;
};

class NumberReading : public ::testing::TestWithParam<Read> {};

TEST_P(NumberReading, ReadsTheUsualWay) {
  const float got = read_number(GetParam().text);
  EXPECT_EQ(got, GetParam().value);
  // Minus zero compares equal to zero, so the check above would let it pass; the sign bit tells
  // them apart for rows such as " -0".
  EXPECT_FALSE(std::signbit(got) && got == 0) << "reads as minus zero";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NumberReading,
    ::testing::Values(Read{"  123", 123}, Read{"", 0}, Read{"     ", 0}, Read{"  -", 0},
                      Read{"   .", 0}, Read{"  -.", 0}, Read{"   .5", 0.5f}, Read{"  -.5", -0.5f},
                      Read{"-12", -12}, Read{"360.0", 360}, Read{" 12.5", 12.5f},
                      Read{"  1.2", 1.2f}, Read{"--5", 0}, Read{"-  5", 0}, Read{"1 3", 1},
                      Read{"1.2.3", 1.2f}, Read{" -0", 0}, Read{"  0.0", 0},
                      Read{"   7.05", 7.05f}, Read{"1e5", 1}, Read{"0x10", 0}));

}  // namespace
}  // namespace torvek
