// Turning a number into the text of a numeric field and reading it back.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

// The whole part truncated toward zero, without leading zeros; empty for a
// whole part of 0. A negative value gets a minus sign, so -0.5 gives "-".
std::string whole_part_text(double value);

// Exactly `places` digits: the fraction of |value|, rounded half up in
// double precision on |value| * 10^places, with leading zeros. The whole
// part is not carried into, so 1.96 at one place gives "0".
std::string fraction_digits(double value, int places);

// Leading blanks, an optional minus sign, digits, an optional point and
// more digits; reading stops at the first character that cannot continue
// the number. A text without digits reads as 0.
double read_number(std::string_view text);

}  // namespace torvek
