// Whether a sector holds a typed phrase, compared the way the phrase
// search compares: the letters a to z as upper case, every other byte
// (those from 128 up too) as it is.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/disk/disks.h"

namespace torvek {

// Upper-cases a to z only.
char upper_case_letter(char c);
void upper_case_letters(std::string& bytes);

class PhraseScan {
 public:
  explicit PhraseScan(std::string_view phrase);

  // `sector` is 512 bytes long. An empty phrase is in every sector.
  bool found_in(std::string_view sector);

  const std::string& phrase() const { return phrase_; }  // upper-cased

 private:
  // Room behind the sector, so a phrase's last letter can be looked for
  // at every start without a check of the end.
  static constexpr std::size_t padding = 64;

  std::string phrase_;
  std::array<char, sector_size + padding> folded_{};
};

}  // namespace torvek
