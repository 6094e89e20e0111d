#include "platform/console/sector_number.h"

#include <array>
#include <charconv>
#include <string_view>

namespace torvek {

namespace {

// A sign, the 20 digits of the largest magnitude and a blank.
using PrintForm = std::array<char, 22>;

// Built in place: the dump and the search print a number per sector.
std::string_view print_form_in(PrintForm& text, std::int64_t n) {
  // Through the unsigned magnitude, so the lowest number has one too.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  text[0] = n < 0 ? '-' : ' ';
  char* end = std::to_chars(text.data() + 1, text.data() + text.size() - 1, magnitude).ptr;
  *end++ = ' ';
  return std::string_view(text.data(), static_cast<std::size_t>(end - text.data()));
}

}  // namespace

std::string print_form_of(std::int64_t n) {
  PrintForm text;
  return std::string(print_form_in(text, n));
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

void print_sector(Screen& s, std::int64_t n) {
  PrintForm text;
  print_text(s, print_form_in(text, n));
}

void print_sector(Screen& s, SectorBound bound) { print_text(s, print_form_of(bound)); }

}  // namespace torvek
