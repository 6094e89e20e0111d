// Key strings: "" for no key, one character for a key that types one, or
// character 0 followed by the scan code for every other key.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/letter_case.h"

namespace torvek::key {

enum Scan : unsigned char {
  shift_tab = 15,
  alt_r = 19,
  alt_c = 46,
  f1 = 59,
  f2 = 60,
  f3 = 61,
  f4 = 62,
  f5 = 63,
  f6 = 64,
  f7 = 65,
  f8 = 66,
  f9 = 67,
  home = 71,
  up = 72,
  page_up = 73,
  left = 75,
  right = 77,
  end = 79,
  down = 80,
  page_down = 81,
  insert = 82,
  del = 83,
  ctrl_left = 115,
  ctrl_right = 116,
  ctrl_end = 117,
};

inline constexpr char backspace = 8;
inline constexpr char tab = 9;
inline constexpr char enter = 13;
inline constexpr char esc = 27;

inline std::string extended(Scan scan) { return std::string{'\0', static_cast<char>(scan)}; }

inline bool is_extended(std::string_view k) { return k.size() == 2 && k[0] == '\0'; }

inline bool is_extended(std::string_view k, Scan scan) {
  return is_extended(k) && static_cast<unsigned char>(k[1]) == scan;
}

inline bool is_char(std::string_view k, char c) { return k.size() == 1 && k[0] == c; }

// Upper-cases the letters a to z of a key string; callers that accept
// letters compare the result.
inline std::string upper(std::string_view k) { return upper_cased(k); }

}  // namespace torvek::key
