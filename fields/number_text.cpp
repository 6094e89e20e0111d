#include "fields/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvek {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "%.0f" of a whole, non-negative double: every digit, no exponent.
std::string whole_digits(double whole, int min_digits) {
  const int n = std::snprintf(nullptr, 0, "%0*.0f", min_digits, whole);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%0*.0f", min_digits, whole);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Appends the digits of `text` from `i` to `out`; tells whether there were any.
bool take_digits(std::string_view text, std::size_t& i, std::string& out) {
  const std::size_t start = i;
  while (i < text.size() && is_digit(text[i])) out += text[i++];
  return i > start;
}

}  // namespace

std::string whole_part_text(double value) {
  const double v = value;
  const double whole = std::trunc(std::fabs(v));
  std::string text = whole == 0 ? std::string() : whole_digits(whole, 1);
  return v < 0 ? "-" + text : text;
}

std::string fraction_digits(double value, int places) {
  if (places <= 0) return {};
  const double scale = std::pow(10.0, places);
  double fraction = std::fmod(std::floor(std::fabs(static_cast<double>(value)) * scale + 0.5), scale);
  // Past what a double can scale, the digits are not meaningful; keep the
  // field's length fixed all the same.
  if (!std::isfinite(fraction)) fraction = 0;
  std::string digits = whole_digits(fraction, places);
  if (static_cast<int>(digits.size()) > places) digits.erase(0, digits.size() - places);
  return digits;
}

double read_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::string number;
  if (text[i] == '-') number += text[i++];
  bool digits = take_digits(text, i, number);
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    digits = take_digits(text, i, number) || digits;
  }
  if (!digits) return 0;
  // Adding 0 turns a read "-0" into plain 0.
  return std::strtod(number.c_str(), nullptr) + 0.0;
}

}  // namespace torvek
