/*
 * Maps bytes to 7-bit codes, so 0xC1 becomes 0x41.
 */
#include "platform/disk/disks.h"

namespace torvek {

void strip_bit7(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
}

}  // namespace torvek
