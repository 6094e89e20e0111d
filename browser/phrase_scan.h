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
  // One of the two places of the phrase that every start is first tested
  // at: a byte on the disk is there when, with `case_bit` set in it, it
  // equals `folded` (the letter's lower case, or the byte itself).
  struct Probe {
    std::size_t at = 0;
    unsigned char folded = 0;
    unsigned char case_bit = 0;
    bool holds(unsigned char b) const { return static_cast<unsigned char>(b | case_bit) == folded; }
  };

  bool matches_at(const unsigned char* place) const;
  bool probes_hold(const unsigned char* start) const { return rare_.holds(start[rare_.at]) && other_.holds(start[other_.at]); }

  std::string phrase_;
  // Each byte as the comparison sees it: a to z upper-cased, the rest as
  // they are.
  std::array<unsigned char, 256> fold_{};
  // The phrase's rarest byte in text, and the next rarest (the same place
  // for a phrase of one byte).
  Probe rare_{}, other_{};
};

}  // namespace torvek
