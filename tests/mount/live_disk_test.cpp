// What the mount serves, over a disk in memory whose chosen sectors fail:
// which reads are served, which fail, what is read from the source (once),
// and what is marked asked for.
#include "mount/live_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "tests/rescue/phase_rig.h"

namespace torvek {
namespace {

using testing::CountingWatch;
using testing::MemoryDevice;
using testing::MemoryImage;
using testing::patterned;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t disk = 256 * kib;

// A rescue that holds [0, 64 KiB) and a bad sector at 100 KiB, the rest
// never tried; the disk's sector 300 (150 KiB) fails.
struct Rig {
  MemoryDevice device{patterned(disk), {300}};
  MemoryImage image{disk};
  RescueMap map = fresh_map(disk);
  RescueMap accessed = fresh_map(disk);
  CountingWatch watch;
  RescueReader reader{device, image, map, watch, [this] { return device.clock; }, 64 * kib};
  LiveDisk live;

  explicit Rig(bool on_demand) : live(map, accessed, on_demand ? &reader : nullptr) {
    set_status(map, {0, 64 * kib}, BlockStatus::finished);
    image.write(0, device.bytes().data(), 64 * kib);
    set_status(map, {100 * kib, 512}, BlockStatus::bad_sector);
  }

  // How often each sector was read from the device.
  std::map<std::uint64_t, int> reads_per_sector() const {
    std::map<std::uint64_t, int> n;
    for (const auto& c : device.calls)
      for (std::uint64_t s = c.first; s < c.first + c.count; ++s) ++n[s];
    return n;
  }
  bool served_right(std::uint64_t pos, std::uint64_t size) const {
    return image.bytes.compare(pos, size, device.bytes(), pos, size) == 0;
  }
};

TEST(LiveDisk, ServesWhatTheMapHoldsAndFailsTheRestWhole) {
  const struct {
    const char* name;
    std::uint64_t pos, size;
    int on_demand_answer, image_only_answer;
    bool reads_source;  // on demand
  } cases[] = {
      {"Finished", 4 * kib, 60 * kib, 0, 0, false},
      {"FinishedUpToTheEdge", 60 * kib, 4 * kib, 0, 0, false},
      {"NeverTried", 128 * kib, 16 * kib, 0, EIO, true},
      {"FinishedAndNeverTried", 48 * kib, 32 * kib, 0, EIO, true},
      // Bound to fail: the source is not read for it.
      {"OverTheBadSector", 96 * kib, 8 * kib, EIO, EIO, false},
      {"OverTheSourcesFailingSector", 148 * kib, 4 * kib, EIO, EIO, true},
      {"PastTheEndClipped", disk - 4 * kib, 64 * kib, 0, EIO, true},
      {"AllPastTheEnd", disk, 4 * kib, 0, 0, false},
  };
  for (const auto& c : cases) {
    for (const bool on_demand : {true, false}) {
      Rig rig(on_demand);
      const int answer = rig.live.prepare(c.pos, c.size);
      EXPECT_EQ(answer, on_demand ? c.on_demand_answer : c.image_only_answer) << c.name << " " << on_demand;
      const std::uint64_t end = std::min(c.pos + c.size, disk);
      if (answer == 0) {
        EXPECT_TRUE(rig.served_right(c.pos, end - c.pos)) << c.name;
      }
      // Asked for, whatever the answer; nothing else.
      const std::optional<Block> asked = next_of(rig.live.accessed(), BlockStatus::finished, 0, disk);
      EXPECT_EQ(asked, c.pos < disk ? std::optional<Block>(Block{c.pos, end - c.pos}) : std::nullopt) << c.name;
      EXPECT_EQ(bytes_of(rig.live.accessed(), BlockStatus::finished), c.pos < disk ? end - c.pos : 0) << c.name;
      // The source is read only on demand, only where the map had never
      // tried, and never over the known bad sector.
      EXPECT_EQ(!rig.device.calls.empty(), on_demand && c.reads_source) << c.name;
      for (const auto& [sector, n] : rig.reads_per_sector()) {
        EXPECT_EQ(n, 1) << c.name << " sector " << sector;
        EXPECT_GE(sector * 512, 64 * kib) << c.name;
        EXPECT_NE(sector, 200u) << c.name;
      }
    }
  }
}

TEST(LiveDisk, ASectorIsNeverReadFromTheSourceTwice) {
  Rig rig(true);
  // A failed read leaves its stretch for a rescue to trim: asked again,
  // whole or in pieces, it fails without a read of the source.
  EXPECT_EQ(rig.live.prepare(144 * kib, 16 * kib), EIO);
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_trimmed, 144 * kib, 160 * kib), 16 * kib);
  const std::size_t after_failure = rig.device.calls.size();
  for (std::uint64_t pos = 144 * kib; pos < 160 * kib; pos += 4 * kib) EXPECT_EQ(rig.live.prepare(pos, 4 * kib), EIO);
  EXPECT_EQ(rig.device.calls.size(), after_failure);
  // Reads that share sectors, not on sector boundaries, overlapping: each
  // sector of the source once.
  EXPECT_EQ(rig.live.prepare(200 * kib + 100, 1000), 0);
  EXPECT_EQ(rig.live.prepare(200 * kib + 900, 5000), 0);
  EXPECT_EQ(rig.live.prepare(199 * kib, 20 * kib), 0);
  EXPECT_TRUE(rig.served_right(199 * kib, 20 * kib));
  for (const auto& [sector, n] : rig.reads_per_sector()) EXPECT_EQ(n, 1) << sector;
  // A single sector that fails is bad at once.
  Rig one(true);
  EXPECT_EQ(one.live.prepare(300 * 512, 512), EIO);
  EXPECT_EQ(status_at(one.map, 300 * 512), BlockStatus::bad_sector);
  EXPECT_TRUE(well_formed(one.map));
  EXPECT_TRUE(well_formed(rig.live.accessed()));
}

TEST(LiveDisk, AReadOfTheSourceThatIsStoppedFailsAndLeavesTheSectorsNotTried) {
  Rig rig(true);
  rig.watch = CountingWatch(0);  // a stop signal came
  EXPECT_EQ(rig.live.prepare(128 * kib, 16 * kib), EIO);
  EXPECT_TRUE(rig.device.calls.empty());
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_tried, 128 * kib, 144 * kib), 16 * kib);
}

TEST(LiveDisk, WhatWasAskedForIsTheUnionOfEveryReadInAnyOrder) {
  // Reads ahead, back, over each other, touching, inside earlier ones,
  // and at the very end; folded now and then, as saves do.
  Rig rig(false);
  RescueMap expected = fresh_map(disk);
  std::uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1664525u + 1013904223u;
    const std::uint64_t pos = (x >> 8) % disk;
    const std::size_t size = 1 + (x >> 3) % (i % 7 == 0 ? 20000 : 700);
    rig.live.prepare(pos, size);
    set_status(expected, {pos, std::min<std::uint64_t>(size, disk - pos)}, BlockStatus::finished);
    if (i % 500 == 0) {
      EXPECT_EQ(rig.live.accessed().blocks, expected.blocks) << i;
    }
    if (i % 11 == 0) {
      rig.live.prepare(pos + size, 100);  // reading on
      set_status(expected, {pos + size, 100}, BlockStatus::finished);
    } else if (i % 13 == 0) {
      rig.live.prepare(pos + size + 300, 100);  // a little further on, a gap between
      set_status(expected, {pos + size + 300, 100}, BlockStatus::finished);
    }
  }
  EXPECT_EQ(rig.live.accessed().blocks, expected.blocks);
  EXPECT_TRUE(well_formed(rig.live.accessed()));
}

}  // namespace
}  // namespace torvek
