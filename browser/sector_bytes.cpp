/*
 * Resets or folds the caller's buffer in place and narrows sector numbers, keeping no state.
 */
#include "browser/sector_bytes.h"

#include "platform/disks.h"

namespace torvek {

void fill_unread(std::string& buffer) {
  buffer.assign(sector_size - 1, ' ');
  buffer.push_back('\0');
}

// Wraps modulo 65536: 65537 gives 1, and -1 gives 65535.
std::uint16_t sector_pattern(long sector) { return static_cast<std::uint16_t>(sector); }

void upper_case_letters(std::string& bytes) {
  for (char& c : bytes)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
}

}  // namespace torvek
