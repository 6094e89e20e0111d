// Upper case the way DOS names, drive letters, keys and the phrase search
// compare letters: a to z only, every other byte (those from 128 up too)
// as it is, whatever the locale would make of it.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

constexpr char upper_case_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline void upper_case_letters(std::string& bytes) {
  for (char& c : bytes) c = upper_case_letter(c);
}

inline std::string upper_cased(std::string_view text) {
  std::string s(text);
  upper_case_letters(s);
  return s;
}

}  // namespace torvek
