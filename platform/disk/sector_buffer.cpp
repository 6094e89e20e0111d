/*
 * Builds the fill once, on first use, and compares whole buffers against it, length included, so a
 * resized buffer counts as read.
 */
#include "platform/disk/sector_buffer.h"

#include "platform/disk/disks.h"

namespace torvek {

const std::string& unread_sector_pattern() {
  static const std::string pattern = std::string(sector_size - 1, ' ') + '\0';
  return pattern;
}

void fill_unread(std::string& buffer) { buffer = unread_sector_pattern(); }

bool is_unread(std::string_view buffer) { return buffer == unread_sector_pattern(); }

}  // namespace torvek
