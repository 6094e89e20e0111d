#include "browser/phrase_scan.h"

#include <string.h>

#include <cstring>

namespace torvek {

char upper_case_letter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool lower = static_cast<unsigned char>(byte - 'a') < 26;
  return static_cast<char>(byte - (lower ? 'a' - 'A' : 0));
}

void upper_case_letters(std::string& bytes) {
  for (char& c : bytes) c = upper_case_letter(c);
}

PhraseScan::PhraseScan(std::string_view phrase) : phrase_(phrase) { upper_case_letters(phrase_); }

// The search reads every byte of the disk through here. The loops over
// the whole sector have no branch and a fixed length, so the compiler
// runs them many bytes at a time: the fold, then a mark at every place
// where the phrase's first and last bytes both stand. Only the rare marks
// are compared in full.
bool PhraseScan::found_in(std::string_view sector) {
  const std::size_t n = phrase_.size();
  if (n == 0) return true;
  if (n > sector_size || sector.size() < sector_size) return false;
  char* const folded = folded_.data();
  std::memcpy(folded, sector.data(), sector_size);
  for (std::size_t i = 0; i < sector_size; ++i) folded[i] = upper_case_letter(folded[i]);
  if (n > padding) return ::memmem(folded, sector_size, phrase_.data(), n) != nullptr;
  const char first = phrase_.front();
  const char last = phrase_.back();
  unsigned char starts[sector_size];
  for (std::size_t i = 0; i < sector_size; ++i)
    starts[i] = static_cast<unsigned char>((folded[i] == first) & (folded[i + n - 1] == last));
  const std::size_t places = sector_size - n + 1;
  for (const void* at = std::memchr(starts, 1, places); at != nullptr;) {
    const std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - starts);
    if (std::memcmp(folded + i, phrase_.data(), n) == 0) return true;
    at = std::memchr(starts + i + 1, 1, places - i - 1);
  }
  return false;
}

}  // namespace torvek
