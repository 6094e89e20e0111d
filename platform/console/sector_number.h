// Sector numbers as the screens print them: whole numbers of any size in
// full digits, and the end of a read range, which the disk-size dialog can
// give with a fraction (10.3 kilobytes end at sector 20.6).
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/screen.h"

namespace torvek {

// A whole number of sectors plus hundredths. The read covers the whole
// sectors up to `whole`; the fraction is only ever shown.
struct SectorBound {
  std::uint64_t whole = 0;
  unsigned hundredths = 0;  // 0 to 99
  bool operator==(const SectorBound&) const = default;
};

// The print form of a number: a blank or a minus sign, every digit, one
// blank (" 16777217 ").
std::string print_form_of(std::int64_t n);

// The same for a bound; a fraction follows the digits without trailing
// zeros, and a bound below 1 drops the leading zero as the screens do for
// fractions (" 20.6 ", " .5 ").
std::string print_form_of(SectorBound bound);

void print_sector(Screen& s, std::int64_t n);
void print_sector(Screen& s, SectorBound bound);

}  // namespace torvek
