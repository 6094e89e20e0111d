// Sector numbers as the screens print them: every digit, however large.
#include "platform/console/sector_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace torvek {
namespace {

// Numbers are formatted from the integer itself. 16777217 is 2^24 + 1, the first whole number a
// float cannot hold. The smallest int64 has no positive counterpart, so its sign cannot simply be
// taken off by negating it.
TEST(SectorNumber, WholeNumbersInFullDigits) {
  const struct {
    std::int64_t n;
    const char* shown;
  } cases[] = {{0, " 0 "},
               {719, " 719 "},
               {65536, " 65536 "},
               {16777217, " 16777217 "},  // a float would print 16777216
               {18874367, " 18874367 "},
               {1099511627776, " 1099511627776 "},  // no E notation
               {-3, "-3 "},
               {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 "}};
  for (const auto& k : cases) EXPECT_EQ(print_form_of(k.n), k.shown) << k.n;
}

// The second member counts hundredths and needs its leading zero: {2, 5} is 2.05, while {20, 60}
// loses its last zero and prints as 20.6.
TEST(SectorNumber, BoundsKeepTheirFractionWithoutTrailingZeros) {
  const struct {
    SectorBound bound;
    const char* shown;
  } cases[] = {{{20, 60}, " 20.6 "},  {{20, 0}, " 20 "},       {{2, 5}, " 2.05 "},
               {{0, 50}, " .5 "},     {{0, 2}, " .02 "},        {{0, 0}, " 0 "},
               {{16777217, 99}, " 16777217.99 "}, {{19999999980, 0}, " 19999999980 "}};
  for (const auto& k : cases) EXPECT_EQ(print_form_of(k.bound), k.shown) << k.shown;
}

TEST(SectorNumber, PrintedAtTheCursor) {
  Screen s;
  locate(s, 16, 50);
  print_sector(s, std::int64_t{16777217});
  std::string row;
  for (int c = 50; c < 60; ++c) row.push_back(static_cast<char>(s.at(16, c).ch));
  EXPECT_EQ(row, " 16777217 ");
  // Eight digits and two blanks fill columns 50 to 59.
  EXPECT_EQ(cursor_col(s), 60);
}

}  // namespace
}  // namespace torvek
