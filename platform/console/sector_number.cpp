#include "platform/console/sector_number.h"

namespace torvek {

std::string print_form_of(std::int64_t n) {
  // Through the unsigned magnitude, so the lowest number has one too.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return (n < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

std::string print_form_of(SectorBound bound) {
  std::string text = " ";
  if (bound.whole != 0 || bound.hundredths == 0) text += std::to_string(bound.whole);
  if (bound.hundredths != 0) {
    std::string digits = std::to_string(bound.hundredths % 100);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    if (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + " ";
}

void print_sector(Screen& s, std::int64_t n) { print_text(s, print_form_of(n)); }

void print_sector(Screen& s, SectorBound bound) { print_text(s, print_form_of(bound)); }

}  // namespace torvek
