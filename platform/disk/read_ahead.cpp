#include "platform/disk/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/disk/disks.h"

namespace torvek {

namespace {

struct Span {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

bool in_window(const ReadAhead& a, std::uint64_t sector) {
  return sector >= a.first && sector - a.first < a.held;
}

// The window that serves `sector`: from its logical block to the end of
// its aligned stretch or of the drive's whole sectors. Empty past them.
Span window_at(const WindowShape& shape, std::uint64_t sector) {
  if (sector >= shape.whole_sectors) return {};
  const std::uint64_t first = sector / shape.block_sectors * shape.block_sectors;
  const std::uint64_t end =
      std::min(sector / read_window_sectors * read_window_sectors + read_window_sectors, shape.whole_sectors);
  return {first, end - first};
}

enum class Fill { served, missed, interrupted };

Fill fill_window(ReadAhead& a, const WindowShape& shape, const SectorReader& read, std::uint64_t sector) {
  a.held = 0;
  const Span span = window_at(shape, sector);
  if (span.count == 0) return Fill::missed;
  if (!a.window) a.window.reset(static_cast<char*>(std::aligned_alloc(largest_logical_block, read_window_bytes)));
  if (!a.window) return Fill::missed;
  const SectorRead r = read(span.first, static_cast<std::size_t>(span.count), a.window.get());
  a.first = span.first;
  a.held = std::min<std::uint64_t>(r.bytes / sector_size, span.count);
  if (in_window(a, sector)) {
    if (a.held < span.count && r.error != EINTR) a.single_until = span.first + span.count;
    return Fill::served;
  }
  // A signal broke into a read that hung: reading the window again sector
  // by sector would hang once more for each, when the read is to stop.
  if (r.error == EINTR) return Fill::interrupted;
  if (a.held < span.count) a.single_until = span.first + span.count;
  return Fill::missed;
}

}  // namespace

std::size_t read_sector_ahead(ReadAhead& a, const WindowShape& shape, const SectorReader& read,
                              std::uint64_t sector, char* out) {
  const bool successor = a.previous && *a.previous + 1 == sector;
  a.previous = sector;
  if (!successor) {
    // A jump starts a new read: nothing from before it is served again.
    a.held = 0;
    a.single_until = 0;
    return read(sector, 1, out).bytes;
  }
  if (!in_window(a, sector)) {
    const Fill fill = sector < a.single_until ? Fill::missed : fill_window(a, shape, read, sector);
    if (fill == Fill::interrupted) return 0;
    if (fill == Fill::missed) return read(sector, 1, out).bytes;
  }
  std::memcpy(out, a.window.get() + (sector - a.first) * sector_size, sector_size);
  return sector_size;
}

}  // namespace torvek
