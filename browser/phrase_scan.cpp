#include "browser/phrase_scan.h"

#include <cstring>

namespace torvek {

namespace {

// The byte on the disk that folds to `upper` besides itself.
unsigned char lower_twin(unsigned char upper) {
  return static_cast<unsigned char>(upper - 'A') < 26 ? static_cast<unsigned char>(upper + ('a' - 'A')) : upper;
}

}  // namespace

PhraseScan::PhraseScan(std::string_view phrase) : phrase_(phrase) {
  upper_case_letters(phrase_);
  for (std::size_t c = 0; c < fold_.size(); ++c)
    fold_[c] = static_cast<unsigned char>(upper_case_letter(static_cast<char>(c)));
  if (phrase_.empty()) return;
  first_[0] = static_cast<unsigned char>(phrase_.front());
  first_[1] = lower_twin(first_[0]);
  last_[0] = static_cast<unsigned char>(phrase_.back());
  last_[1] = lower_twin(last_[0]);
}

bool PhraseScan::matches_at(const unsigned char* place) const {
  for (std::size_t i = 0; i < phrase_.size(); ++i)
    if (fold_[place[i]] != static_cast<unsigned char>(phrase_[i])) return false;
  return true;
}

// The search reads every byte of the disk through here, so the sector is
// not folded whole: one loop of fixed length without a branch, which the
// compiler runs many bytes at a time, marks each place where the phrase's
// first and last bytes both stand in either case, and only the rare marks
// are compared in full, through the fold table. The copy gives the loop
// room behind the sector to look at a phrase's last byte from every start.
bool PhraseScan::found_in(std::string_view sector) const {
  const std::size_t n = phrase_.size();
  if (n == 0) return true;
  if (n > sector_size || sector.size() < sector_size) return false;
  unsigned char bytes[sector_size + padding];
  std::memcpy(bytes, sector.data(), sector_size);
  std::memset(bytes + sector_size, 0, padding);
  // Locals: a store into `starts` could change members as far as the
  // compiler knows, and it would read them again at every byte.
  const unsigned char first_upper = first_[0], first_lower = first_[1];
  const unsigned char last_upper = n <= padding ? last_[0] : first_upper;
  const unsigned char last_lower = n <= padding ? last_[1] : first_lower;
  const std::size_t last_at = n <= padding ? n - 1 : 0;  // a long phrase is marked by its first byte alone
  unsigned char starts[sector_size];
  for (std::size_t i = 0; i < sector_size; ++i)
    starts[i] = static_cast<unsigned char>(((bytes[i] == first_upper) | (bytes[i] == first_lower)) &
                                           ((bytes[i + last_at] == last_upper) | (bytes[i + last_at] == last_lower)));
  const std::size_t places = sector_size - n + 1;
  for (const void* at = std::memchr(starts, 1, places); at != nullptr;) {
    const std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - starts);
    if (matches_at(bytes + i)) return true;
    at = std::memchr(starts + i + 1, 1, places - i - 1);
  }
  return false;
}

}  // namespace torvek
