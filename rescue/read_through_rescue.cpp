#include "rescue/read_through_rescue.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace torvek {

namespace {

// The walk reads a few sectors at a time; the rescue reads what lies
// round them in one go, as a disk reads that as fast as a sector (a FAT,
// an inode table, a run of directories lie together).
constexpr std::uint64_t walk_read_bytes = 64 * 1024;

}  // namespace

ReadThroughRescue::ReadThroughRescue(RescueReader& reader, int image_fd, std::uint64_t size_bytes,
                                     std::vector<Block> within)
    : reader_(reader), image_fd_(image_fd), size_(size_bytes), within_(std::move(within)) {}

void ReadThroughRescue::take(Block asked) {
  const auto first = std::upper_bound(within_.begin(), within_.end(), asked.pos,
                                      [](std::uint64_t pos, const Block& b) { return pos < b.end(); });
  for (auto w = first; w != within_.end() && w->pos < asked.end(); ++w) {
    const std::uint64_t pos = std::max(w->pos, asked.pos);
    take_inside({pos, std::min(w->end(), asked.end()) - pos});
  }
}

void ReadThroughRescue::take_inside(Block block) {
  const RescueMap& map = reader_.map();
  std::uint64_t at = block.pos;
  while (!stopped_ && !gone_) {
    const std::optional<Block> left = next_of(map, BlockStatus::non_tried, at, block.end());
    if (!left) return;
    if (!reader_.go_on()) {
      stopped_ = true;
      return;
    }
    const Block piece{left->pos, std::min(left->size, reader_.largest_read())};
    try {
      if (reader_.read(piece, BlockStatus::non_trimmed).stopped()) stopped_ = true;
    } catch (const SourceGone& g) {
      gone_ = g.error;
    }
    at = piece.end();
  }
}

DeviceRead ReadThroughRescue::read(std::uint64_t first, std::size_t count, char* out) {
  const std::uint64_t begin = std::min(first * device_sector_bytes, size_);
  const std::uint64_t end = std::min(begin + count * device_sector_bytes, size_);
  const std::size_t bytes = static_cast<std::size_t>(end - begin);
  std::memset(out, 0, bytes);
  if (begin == end) return {};
  asked_.push_back({begin, end - begin});
  // The window round the asked bytes, in whole windows of the disk.
  const std::uint64_t window_begin = begin / walk_read_bytes * walk_read_bytes;
  const std::uint64_t window_end = std::min((end + walk_read_bytes - 1) / walk_read_bytes * walk_read_bytes, size_);
  if (!image_only_) take({window_begin, window_end - window_begin});
  const RescueMap& map = reader_.map();
  for (std::uint64_t at = begin; at < end;) {
    const std::optional<Block> held = next_of(map, BlockStatus::finished, at, end);
    if (!held) break;
    const ssize_t got = ::pread(image_fd_, out + (held->pos - begin), static_cast<std::size_t>(held->size),
                                static_cast<off_t>(held->pos));
    (void)got;  // a short read of the image leaves zeros, as an unread sector
    at = held->end();
  }
  return {bytes, 0};
}

void ReadThroughRescue::read_source() { image_only_ = false; }

std::vector<Block> ReadThroughRescue::asked() const { return merged_blocks(asked_); }

std::vector<Block> merged_blocks(std::vector<Block> blocks) {
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.pos < b.pos; });
  std::vector<Block> merged;
  for (const Block& b : blocks) {
    if (b.size == 0) continue;
    if (!merged.empty() && b.pos <= merged.back().end()) {
      merged.back().size = std::max(merged.back().end(), b.end()) - merged.back().pos;
    } else {
      merged.push_back(b);
    }
  }
  return merged;
}

}  // namespace torvek
