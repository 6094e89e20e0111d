// Whether a sector holds a typed phrase, compared the way the phrase
// search compares: the letters a to z as upper case, every other byte
// (those from 128 up too) as it is.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/letter_case.h"
#include "platform/disk/disks.h"

namespace torvek {

class PhraseScan {
 public:
  explicit PhraseScan(std::string_view phrase);

  // `sector` is 512 bytes long. An empty phrase is in every sector.
  bool found_in(std::string_view sector) const;

  const std::string& phrase() const { return phrase_; }  // upper-cased

 private:
  bool matches_at(const unsigned char* place) const;

  // Room behind the sector, so a phrase's last byte can be looked for at
  // every start without a check of the end.
  static constexpr std::size_t padding = 64;

  std::string phrase_;
  // Each byte as the comparison sees it: a to z upper-cased, the rest as
  // they are.
  std::array<unsigned char, 256> fold_{};
  // The two bytes on the disk that fold to the phrase's first byte, and to
  // its last (the same byte twice where it is no letter).
  unsigned char first_[2] = {};
  unsigned char last_[2] = {};
};

}  // namespace torvek
