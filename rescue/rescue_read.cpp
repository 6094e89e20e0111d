/*
 * Carries a block from the device through one aligned buffer into the image, then records the
 * outcome in the map and tells the watch. The buffer is shared by all reads of a reader, so they
 * must not overlap.
 */
#include "rescue/rescue_read.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

// O_DIRECT wants the buffer aligned to the logical block; a page serves
// every device.
constexpr std::size_t buffer_alignment = 4096;

std::uint64_t round_up(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

void RescueReader::FreeAligned::operator()(char* p) const { std::free(p); }

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RescueReader::RescueReader(SectorDevice& device, ImageSink& image, RescueMap& map, RescueWatch& watch, Clock clock,
                           std::size_t largest_read)
    : device_(device),
      image_(image),
      map_(map),
      watch_(watch),
      clock_(std::move(clock)),
      unit_(std::max<std::size_t>(device.block_size(), device_sector_bytes)),
      largest_read_(std::max<std::uint64_t>(largest_read / unit_ * unit_, unit_)) {
  // Room for the largest read plus a unit on each side, where a block's
  // ends fall inside units.
  buffer_bytes_ = round_up(largest_read_ + 2 * unit_, buffer_alignment);
  // aligned_alloc asks for a size that is a multiple of the alignment, which is why buffer_bytes_
  // was rounded up.
  buffer_.reset(static_cast<char*>(std::aligned_alloc(buffer_alignment, buffer_bytes_)));
  if (!buffer_) throw std::bad_alloc();
}

Block RescueReader::unit_after(std::uint64_t pos, std::uint64_t limit) const {
  // With 4096-byte units, position 5000 gives the 3192 bytes up to 8192. `pos` must not lie past
  // `limit`, or the size wraps.
  const std::uint64_t end = std::min(limit, (pos / unit_ + 1) * unit_);
  return {pos, end - pos};
}

Block RescueReader::unit_before(std::uint64_t end, std::uint64_t floor) const {
  // The - 1 makes an end on a boundary give the unit before it: 8192 starts at 4096. `end` must be
  // above zero.
  const std::uint64_t pos = std::max(floor, (end - 1) / unit_ * unit_);
  return {pos, end - pos};
}

ReadResult RescueReader::read(Block block, BlockStatus on_failure) {
  ReadResult result{block};
  if (block.size == 0) return result;
  // Whole units around the block, in 512-byte sectors as the device counts.
  const std::uint64_t first_byte = block.pos / unit_ * unit_;
  const std::uint64_t end_byte = std::min<std::uint64_t>(round_up(block.end(), unit_), first_byte + buffer_bytes_);
  const std::uint64_t first = first_byte / device_sector_bytes;
  const auto count = static_cast<std::size_t>((end_byte - first_byte) / device_sector_bytes);
  const double start = clock_();
  const DeviceRead got = device_.read(first, count, buffer_.get());
  result.seconds = clock_() - start;
  const std::uint64_t got_end = first_byte + got.bytes;
  // Bytes ahead of the block do not count: for a block at 5120 read from 4096, 1536 bytes got are
  // 512 good ones.
  result.good = got_end > block.pos ? std::min(got_end, block.end()) - block.pos : 0;
  // A short read without an errno becomes EIO, so a shortfall always carries an error.
  result.error = result.good < block.size ? (got.error != 0 ? got.error : EIO) : 0;
  if (result.good > 0) {
    image_.write(block.pos, buffer_.get() + (block.pos - first_byte), static_cast<std::size_t>(result.good));
    // Marked only after the write: if that throws, the map does not claim bytes the image lacks.
    set_status(map_, {block.pos, result.good}, BlockStatus::finished);
  }
  // Leaves before the rest is marked, and without calling read_done.
  if (result.failed() && source_is_gone(result.error)) throw SourceGone{result.error};
  if (result.failed()) {
    const Block rest{block.pos + result.good, block.size - result.good};
    set_status(map_, rest, rest.size <= unit_ ? BlockStatus::bad_sector : on_failure);
  }
  watch_.read_done(map_, result);
  return result;
}

}  // namespace torvek
