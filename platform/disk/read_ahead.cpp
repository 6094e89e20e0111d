#include "platform/disk/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "platform/disk/disks.h"

namespace torvek {

namespace {

bool in_window(const ReadAhead& a, std::uint64_t sector) {
  return sector >= a.first && sector - a.first < a.window.size() / sector_size;
}

// Whole sectors of the file from `sector` on, at most a window's worth.
std::size_t window_sectors_at(const SectorSource& source, std::uint64_t sector) {
  const std::uint64_t whole = source.size_bytes / sector_size;
  if (sector >= whole) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(read_ahead_sectors, whole - sector));
}

bool fill_window(SectorSource& source, ReadAhead& a, std::uint64_t sector) {
  a.window.clear();
  const std::size_t count = window_sectors_at(source, sector);
  if (count == 0) return false;
  std::string data(count * sector_size, '\0');
  const SectorRead r = read_sectors(source, sector, count, data.data());
  if (r.bytes != data.size()) {
    a.single_until = sector + count;
    return false;
  }
  a.window = std::move(data);
  a.first = sector;
  return true;
}

}  // namespace

std::size_t read_sector_ahead(SectorSource& source, ReadAhead& a, std::uint64_t sector, char* out) {
  const bool successor = a.previous && *a.previous + 1 == sector;
  a.previous = sector;
  const bool from_window = successor && in_window(a, sector);
  const bool one_at_a_time = successor && sector < a.single_until;
  if (!from_window && (one_at_a_time || !fill_window(source, a, sector)))
    return read_sectors(source, sector, 1, out).bytes;
  std::memcpy(out, a.window.data() + (sector - a.first) * sector_size, sector_size);
  return sector_size;
}

}  // namespace torvek
