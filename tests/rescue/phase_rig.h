// What the phase tests run a rescue over: the in-memory device, an image
// in memory, a fresh map and a watch that can stop the rescue after a
// number of reads; and the end state read back against the device.
#pragma once

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rescue/rescue_read.h"
#include "tests/support/memory_device.h"

namespace torvek::testing {

// The image as bytes in memory; unwritten bytes stay '\0'.
class MemoryImage : public ImageSink {
 public:
  explicit MemoryImage(std::size_t size) : bytes(size, '\0'), written(size, false) {}
  void write(std::uint64_t pos, const char* data, std::size_t size) override {
    std::memcpy(bytes.data() + pos, data, size);
    for (std::size_t i = 0; i < size; ++i) written[pos + i] = true;
  }
  std::string bytes;
  std::vector<bool> written;
};

// Goes on until `stop_after` reads were done (never when negative), or
// until `stop_when` holds for the map before a read.
class CountingWatch : public RescueWatch {
 public:
  explicit CountingWatch(long stop_after = -1) : stop_after_(stop_after) {}
  bool go_on() override {
    if (stop_when && map_ && stop_when(*map_)) return false;
    return stop_after_ < 0 || reads < stop_after_;
  }
  void read_done(const RescueMap&, const ReadResult&) override { ++reads; }
  // The map `stop_when` is asked about.
  void watch(const RescueMap& map) { map_ = &map; }
  long reads = 0;
  std::function<bool(const RescueMap&)> stop_when;

 private:
  long stop_after_;
  const RescueMap* map_ = nullptr;
};

// Bytes that differ from sector to sector and within each.
inline std::string patterned(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 512 * 7) & 0xFF);
  return s;
}

inline std::set<std::uint64_t> sectors(std::uint64_t first, std::uint64_t last) {
  std::set<std::uint64_t> s;
  for (std::uint64_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

inline std::set<std::uint64_t> join(std::set<std::uint64_t> a, const std::set<std::uint64_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct Rig {
  MemoryDevice device;
  MemoryImage image;
  RescueMap map;
  CountingWatch watch;
  RescueReader reader;

  Rig(std::size_t size, std::set<std::uint64_t> bad, long stop_after = -1, std::size_t unit = 512,
      FailedRead how = FailedRead::whole)
      : device(patterned(size), std::move(bad), unit),
        image(size),
        map(fresh_map(size)),
        watch(stop_after),
        reader(device, image, map, watch, [this] { return device.clock; }, 256 * 1024) {
    device.fail(how);
    watch.watch(map);
  }

  Domain whole() const { return {0, map_size(map)}; }

  // The map says finished where an earlier run left it so: the image holds
  // those bytes already.
  void finish_before(Block block) {
    set_status(map, block, BlockStatus::finished);
    image.write(block.pos, device.bytes().data() + block.pos, block.size);
  }

  // The sectors the map calls bad, and whether every finished byte is the
  // source's own in the image.
  std::set<std::uint64_t> bad_sectors() const {
    std::set<std::uint64_t> out;
    for (const MapBlock& b : map.blocks)
      if (b.status == BlockStatus::bad_sector)
        for (std::uint64_t s = b.block.pos / 512; s < (b.block.end() + 511) / 512; ++s) out.insert(s);
    return out;
  }
  bool finished_bytes_match() const {
    for (const MapBlock& b : map.blocks) {
      if (b.status != BlockStatus::finished) continue;
      for (std::uint64_t i = b.block.pos; i < b.block.end(); ++i)
        if (!image.written[i] || image.bytes[i] != device.bytes()[i]) return false;
    }
    return true;
  }
};

}  // namespace torvek::testing
