#include "mount/live_disk.h"

#include <algorithm>
#include <cerrno>

namespace torvek {

namespace {

// Ranges waiting to go into the domain at most: a few hundred KiB.
constexpr std::size_t most_waiting = 16384;

bool failed_within(const RescueMap& map, std::uint64_t pos, std::uint64_t end) {
  for (const BlockStatus s : {BlockStatus::non_trimmed, BlockStatus::non_scraped, BlockStatus::bad_sector})
    if (next_of(map, s, pos, end)) return true;
  return false;
}

}  // namespace

LiveDisk::LiveDisk(RescueMap& map, RescueMap& accessed, RescueReader* reader)
    : map_(map), accessed_(accessed), reader_(reader) {}

bool LiveDisk::read_untried(std::uint64_t pos, std::uint64_t end) {
  while (const std::optional<Block> left = next_of(map_, BlockStatus::non_tried, pos, end)) {
    if (!reader_->go_on()) return false;
    const Block block{left->pos, std::min(left->size, reader_->largest_read())};
    // A read of one unit that fails is a bad sector at once; a larger one
    // leaves its stretch for a rescue to trim. Neither is read again here:
    // a failing disk is read as little as can be.
    const BlockStatus on_failure = block.size <= reader_->unit() ? BlockStatus::bad_sector : BlockStatus::non_trimmed;
    const ReadResult result = reader_->read(block, on_failure);
    map_changed_ = true;
    read_from_source_ += result.good;
    if (result.good < block.size) {
      failed_on_source_ += block.size - result.good;
      return false;
    }
    pos = block.end();
  }
  return true;
}

void LiveDisk::note_asked(Block asked) {
  if (!asked_.empty()) {
    Block& last = asked_.back();
    // A program reading on: the same range grows.
    if (asked.pos >= last.pos && asked.pos <= last.end()) {
      if (asked.end() > last.end()) {
        last.size = asked.end() - last.pos;
        accessed_changed_ = true;
      }
      return;
    }
  }
  asked_.push_back(asked);
  accessed_changed_ = true;
  if (asked_.size() >= most_waiting) fold_asked();
}

void LiveDisk::fold_asked() {
  if (asked_.empty()) return;
  for (const MapBlock& b : accessed_.blocks)
    if (b.status == BlockStatus::finished) asked_.push_back(b.block);
  std::sort(asked_.begin(), asked_.end(), [](const Block& a, const Block& b) { return a.pos < b.pos; });
  std::vector<MapBlock> blocks;
  std::uint64_t at = 0;
  for (const Block& b : asked_) {
    if (!blocks.empty() && blocks.back().status == BlockStatus::finished && b.pos <= at) {
      if (b.end() > at) {
        blocks.back().block.size = b.end() - blocks.back().block.pos;
        at = b.end();
      }
      continue;
    }
    if (b.pos > at) blocks.push_back({{at, b.pos - at}, BlockStatus::non_tried});
    blocks.push_back({b, BlockStatus::finished});
    at = b.end();
  }
  if (at < size()) blocks.push_back({{at, size() - at}, BlockStatus::non_tried});
  accessed_.blocks = std::move(blocks);
  asked_.clear();
}

const RescueMap& LiveDisk::accessed() {
  fold_asked();
  return accessed_;
}

int LiveDisk::prepare(std::uint64_t pos, std::size_t size) {
  const std::uint64_t end = std::min<std::uint64_t>(pos + size, this->size());
  if (pos >= end) return 0;
  note_asked({pos, end - pos});
  if (!first_not_finished(map_, pos, end)) return 0;
  // A read that cannot be served whole fails before the source is read
  // for it.
  if (!reader_ || failed_within(map_, pos, end)) return EIO;
  {
    // Whole units, so that no unit is read once for each of two requests
    // that share it.
    const std::uint64_t unit = reader_->unit();
    const std::uint64_t from = pos / unit * unit;
    const std::uint64_t to = std::min(this->size(), (end + unit - 1) / unit * unit);
    if (!read_untried(from, to)) return EIO;
  }
  return first_not_finished(map_, pos, end) ? EIO : 0;
}

}  // namespace torvek
