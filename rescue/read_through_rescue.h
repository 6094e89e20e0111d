// A sector device for the file-system walk that reads the source only by
// rescue reads: what the map has never tried is read through the rescue's
// reader, so it is copied into the image and marked in the map as any
// other read, and what the walk is given comes from the image, with zeros
// where the map does not mark the bytes finished. A resumed rescue walks
// its copy, reading the source only where the copy has never tried.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/disk/sector_device.h"
#include "rescue/rescue_read.h"

namespace torvek {

class ReadThroughRescue : public SectorDevice {
 public:
  // `image_fd` is the image the reader writes; `size_bytes` the source's.
  // The source is read only inside `within` (sorted, apart).
  ReadThroughRescue(RescueReader& reader, int image_fd, std::uint64_t size_bytes, std::vector<Block> within);

  std::uint64_t sectors() const override { return (size_ + device_sector_bytes - 1) / device_sector_bytes; }
  std::size_t block_size() const override { return device_sector_bytes; }
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

  // From now on the source is not read: only what the image holds.
  void read_image_only() { image_only_ = true; }
  void read_source();

  // Reads what the map has never tried of `block` (inside `within`)
  // through the rescue, in reads of at most the reader's largest.
  void take(Block block);

  // The bytes the walk asked for so far, sorted and merged.
  std::vector<Block> asked() const;
  // A stop asked for, or the source gone, during a read: the walk was
  // given zeros from then on, and its answer means nothing.
  bool stopped() const { return stopped_; }
  std::optional<int> gone() const { return gone_; }

 private:
  void take_inside(Block block);
  RescueReader& reader_;
  int image_fd_;
  std::uint64_t size_;
  std::vector<Block> within_;
  std::vector<Block> asked_;
  bool stopped_ = false;
  bool image_only_ = false;
  std::optional<int> gone_;
};

// `blocks` sorted and merged, empty ones left out.
std::vector<Block> merged_blocks(std::vector<Block> blocks);

}  // namespace torvek
