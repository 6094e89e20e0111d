// What `torvek mount` serves as its one file: the source's bytes as far as
// the rescue holds them. A read of finished bytes is served from the
// image; with on-demand reads, bytes never tried are first read once from
// the source through the rescue's reader, into the image and its map;
// anything else (bad, failed, or not tried without on-demand reads) fails
// the read whole, so no program is ever handed bytes the rescue does not
// hold. Every range asked for is marked in a map of its own, a ddrescue
// domain mapfile (finished = asked for). Plain logic: the image's bytes
// are handed out by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/disk/rescue_map.h"
#include "rescue/rescue_read.h"

namespace torvek {

class LiveDisk {
 public:
  // `reader` is null without on-demand reads; with it, it reads into
  // `map`, which must be the reader's own. `accessed` covers the source.
  LiveDisk(RescueMap& map, RescueMap& accessed, RescueReader* reader);

  // The source's size in bytes: the size of the served file.
  std::uint64_t size() const { return map_size(map_); }

  // Makes [pos, pos + size) servable from the image, reading what was
  // never tried from the source where that is allowed; 0 when every byte
  // of it (clipped to the source's end) is now finished in the image,
  // else EIO. The range is marked asked for either way.
  int prepare(std::uint64_t pos, std::size_t size);

  // The domain of what was asked for, brought up to date.
  const RescueMap& accessed();

  // Bytes read from the source, bytes it failed to give, this run.
  std::uint64_t read_from_source() const { return read_from_source_; }
  std::uint64_t failed_on_source() const { return failed_on_source_; }
  // Whether the map or the domain changed since the last call that
  // cleared them.
  bool map_changed() const { return map_changed_; }
  bool accessed_changed() const { return accessed_changed_; }
  void map_saved() { map_changed_ = false; }
  void accessed_saved() { accessed_changed_ = false; }

 private:
  // Reads the untried bytes of [pos, end) from the source; false when a
  // read fails or is cut short.
  bool read_untried(std::uint64_t pos, std::uint64_t end);

  // Marks `asked` in the domain. Ranges asked for wait in a list and go
  // into the domain together, sorted: a program that reads a disk at
  // random would otherwise cost a shift of the whole domain for each read.
  void note_asked(Block asked);
  void fold_asked();

  RescueMap& map_;
  RescueMap& accessed_;
  std::vector<Block> asked_;
  RescueReader* reader_;
  std::uint64_t read_from_source_ = 0;
  std::uint64_t failed_on_source_ = 0;
  bool map_changed_ = false;
  bool accessed_changed_ = false;
};

}  // namespace torvek
