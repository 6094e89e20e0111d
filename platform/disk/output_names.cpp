/*
 * Builds the numbered output names, recognises them in any letter case and reads the number back.
 * output_file_number does no checking of its own, so a name must pass is_output_file_name first.
 */
#include "platform/disk/output_names.h"

#include <algorithm>

#include "platform/base/letter_case.h"

namespace torvek {

namespace {

bool same_letters(std::string_view text, std::string_view upper) {
  // Only `text` is folded, so `upper` must already be in capitals; differing lengths compare
  // unequal.
  return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char a, char b) {
    return upper_case_letter(a) == b;
  });
}

}  // namespace

std::string output_file_name(int file_number) {
  return "TORVEK" + std::to_string(file_number) + ".DAT";
}

bool is_output_file_name(std::string_view name) {
  constexpr std::string_view stem = "TORVEK", extension = ".DAT";
  // Leaves at least one character for the number, which keeps the substr calls in range and
  // number.front() valid.
  if (name.size() <= stem.size() + extension.size()) return false;
  const std::string_view number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  return same_letters(name.substr(0, stem.size()), stem) &&
         same_letters(name.substr(name.size() - extension.size()), extension) && number.front() != '0' &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint64_t output_file_number(std::string_view name) {
  constexpr std::size_t stem = 6, extension = 4;  // "TORVEK", ".DAT"
  std::uint64_t n = 0;
  for (char c : name.substr(stem, name.size() - stem - extension)) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so n never wraps: after 1844674407370955161 a final 5 gives
    // exactly UINT64_MAX, while a 6 returns early with that same value.
    if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace torvek
