/*
 * Matches a host name against a DOS wildcard pattern by splitting both at the last dot and
 * comparing base with base and extension with extension. Both halves must match in full.
 */
#include "platform/disk/dos_pattern.h"

#include <utility>

#include "platform/base/letter_case.h"

namespace torvek {

namespace {

bool same_letter(char a, char b) {
  return upper_case_letter(a) == upper_case_letter(b);
}

// Glob match of one part; `*` backtracks to the latest star only, which is
// enough because a star matches any run.
bool part_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same_letter(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching restarts behind it:
      // "*AB" on "AAB" fails at the second A, then succeeds with the star holding the first.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Without a dot the extension is empty, so "*.*" matches README but "*" does not match A.TXT.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool dos_name_matches(std::string_view pattern, std::string_view name) {
  const auto [pattern_base, pattern_ext] = split_extension(pattern);
  const auto [name_base, name_ext] = split_extension(name);
  return part_matches(pattern_base, name_base) && part_matches(pattern_ext, name_ext);
}

}  // namespace torvek
