// Windows of sequential sector reads over a disk whose damaged sectors
// fail every request that covers them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/read_ahead.h"
#include "tests/disk/disk_test_support.h"
#include "tests/support/memory_device.h"

namespace torvek {
namespace {

using testing::DeviceCall;
using testing::FailedRead;
using testing::MemoryDevice;

constexpr std::uint64_t window = read_window_sectors;  // 2048

// The in-memory device over `content`: a damaged sector fails the whole
// request, or, like some drivers, ends it short with the good sectors
// before it.
MemoryDevice disk_of(std::string content, std::set<std::uint64_t> damaged = {}, bool short_reads = false) {
  MemoryDevice disk(std::move(content), std::move(damaged));
  disk.fail(short_reads ? FailedRead::part_way : FailedRead::whole);
  return disk;
}

struct Reading {
  std::string bytes;   // the 512-byte buffer after the read
  std::size_t got = 0;
};

const std::string fill = std::string(511, ' ') + '\0';

Reading read_one(ReadAhead& ahead, const WindowShape& shape, MemoryDevice& disk, std::uint64_t sector) {
  const SectorReader reader = [&](std::uint64_t first, std::size_t count, char* out) {
    const DeviceRead r = disk.read(first, count, out);
    return SectorRead{.bytes = r.bytes, .error = r.error};
  };
  Reading r{fill};
  r.got = read_sector_ahead(ahead, shape, reader, sector, r.bytes.data());
  return r;
}

std::set<std::uint64_t> run_of(std::uint64_t first, std::uint64_t last) {
  std::set<std::uint64_t> s;
  for (std::uint64_t n = first; n <= last; ++n) s.insert(n);
  return s;
}

struct WindowCase {
  const char* name;
  std::uint64_t whole_sectors;
  std::size_t tail_bytes;  // of a short last sector after the whole ones
  std::uint64_t block_sectors;
  std::set<std::uint64_t> damaged;
  bool short_at_damage;
  std::uint64_t from, to;  // the sectors read in turn, `to` included
  std::size_t single_reads;  // requests of one sector, worked out by hand
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class Windows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Windows, EverySectorAsTheDiskHoldsItAndDamageCostsOnlyItsWindow) {
  const WindowCase& c = GetParam();
  MemoryDevice disk = disk_of(testing::patterned_bytes(c.whole_sectors * 512 + c.tail_bytes, 41), c.damaged, c.short_at_damage);
  const WindowShape shape{.whole_sectors = c.whole_sectors, .block_sectors = c.block_sectors};
  ReadAhead ahead;
  for (std::uint64_t n = c.from; n <= c.to; ++n) {
    const Reading r = read_one(ahead, shape, disk, n);
    std::string expected = fill;
    std::size_t on_disk = 0;
    if (c.damaged.count(n) == 0 && n * 512 < disk.bytes().size()) {
      on_disk = std::min<std::size_t>(512, disk.bytes().size() - n * 512);
      expected.replace(0, on_disk, disk.bytes(), n * 512, on_disk);
    }
    ASSERT_EQ(r.got, on_disk) << "sector " << n;
    ASSERT_EQ(r.bytes, expected) << "sector " << n;
  }
  std::size_t singles = 0;
  std::map<std::uint64_t, int> whole_requests;  // by window
  for (const DeviceCall& request : disk.calls) {
    const std::uint64_t first = request.first;
    const std::size_t count = request.count;
    if (count == 1) {
      ++singles;
      continue;
    }
    EXPECT_EQ(first % c.block_sectors, 0u) << "request at " << first;
    EXPECT_TRUE((first + count) % window == 0 || first + count == c.whole_sectors) << "request at " << first;
    EXPECT_EQ(first / window, (first + count - 1) / window) << "request at " << first;
    ++whole_requests[first / window];
  }
  EXPECT_EQ(singles, c.single_reads);
  // Each window is asked for once: a damaged one is not retried.
  for (const auto& [w, times] : whole_requests) EXPECT_EQ(times, 1) << "window " << w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Windows,
    ::testing::Values(
        // The first read of a run is a read of its own; the next starts a window.
        WindowCase{"CleanDiskOneRequestPerWindow", 3 * window + 17, 0, 1, {}, false, 0, 3 * window + 16, 1},
        WindowCase{"FailingWindowIsReadSectorBySector", 3 * window, 0, 1, {3000}, false, 0, 3 * window - 1,
                   1 + window},
        WindowCase{"ShortWindowKeepsTheSectorsBeforeTheDamage", 3 * window, 0, 1, {3000}, true, 0,
                   3 * window - 1, 1 + (2 * window - 3000)},
        WindowCase{"FirstSectorOfAWindowFails", 3 * window, 0, 1, {window}, true, 0, 3 * window - 1, 1 + window},
        WindowCase{"LastSectorOfAWindowFails", 3 * window, 0, 1, {2 * window - 1}, true, 0, 3 * window - 1, 1 + 1},
        WindowCase{"LastSectorOfTheFirstWindowFailsWhole", 3 * window, 0, 1, {window - 1}, false, 0,
                   3 * window - 1, 1 + (window - 1)},
        // Sectors 2500 to 5000 lie in windows 1 and 2; window 3 reads whole.
        WindowCase{"RunOfFailuresLongerThanAWindow", 4 * window, 0, 1, run_of(2500, 5000), false, 0,
                   4 * window - 1, 1 + 2 * window},
        WindowCase{"RunLongerThanAWindowWithShortReads", 4 * window, 0, 1, run_of(2500, 5000), true, 0,
                   4 * window - 1, 1 + (3 * window - 2500)},
        // The whole sectors come in a window; the 100 bytes after them in a
        // read of their own, and the sector past them reads nothing.
        WindowCase{"ShortImageEndsInAPartSector", window + 10, 100, 1, {}, false, 0, window + 11, 1 + 2},
        // A 4096-byte device: the window starts at the block of the second
        // sector read, 4096.
        WindowCase{"RunStartingInsideABlock", 3 * window, 0, 8, {}, false, 4099, 3 * window - 1, 1},
        WindowCase{"DamageInABlockDevice", 3 * window, 0, 8, {4100}, false, 4099, 3 * window - 1,
                   1 + (window - 4)}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(Windows, AFailedSectorIsFailedForThatReadOnly) {
  MemoryDevice disk = disk_of(testing::patterned_bytes(2 * window * 512, 43), {100, 2100});
  const WindowShape shape{.whole_sectors = 2 * window};
  ReadAhead ahead;
  for (std::uint64_t n = 0; n < 2 * window; ++n) read_one(ahead, shape, disk, n);
  ASSERT_EQ(read_one(ahead, shape, disk, 2100).got, 0u);
  // the drive reads them now, as a worn one sometimes does
  disk.make_readable(100);
  disk.make_readable(2100);
  disk.calls.clear();
  for (std::uint64_t n = 0; n < 2 * window; ++n)
    ASSERT_EQ(read_one(ahead, shape, disk, n).bytes, disk.bytes().substr(n * 512, 512)) << "sector " << n;
  // Sector 0 alone, then each window whole.
  EXPECT_EQ(disk.calls.size(), 3u);
}

TEST(Windows, AJumpReadsTheDiskAfreshAndDropsTheWindow) {
  MemoryDevice disk = disk_of(testing::patterned_bytes(window * 512, 47));
  const WindowShape shape{.whole_sectors = window};
  ReadAhead ahead;
  for (std::uint64_t n = 0; n <= 10; ++n) read_one(ahead, shape, disk, n);
  disk.put(4, std::string(512, 'J'));
  disk.put(5, std::string(512, 'J'));
  EXPECT_EQ(read_one(ahead, shape, disk, 4).bytes, std::string(512, 'J'));  // back
  EXPECT_EQ(read_one(ahead, shape, disk, 5).bytes, std::string(512, 'J'));  // its successor
  EXPECT_EQ(read_one(ahead, shape, disk, 5).bytes, std::string(512, 'J'));  // again
}

// A signal that breaks into a window's read that hangs: the read gives up
// at once, with nothing read, instead of hanging again on every sector of
// the window; the same sector asked again is read.
TEST(Windows, AnInterruptedWindowIsNotReadAgainSectorBySector) {
  MemoryDevice disk = disk_of(testing::patterned_bytes(3 * window * 512, 43));
  const WindowShape shape{.whole_sectors = 3 * window, .block_sectors = 1};
  ReadAhead ahead;
  ASSERT_EQ(read_one(ahead, shape, disk, 0).got, 512u);
  disk.interrupt_next = 1;
  EXPECT_EQ(read_one(ahead, shape, disk, 1).got, 0u);
  EXPECT_EQ(disk.calls.size(), 2u) << "the interrupted window was read again";
  const Reading again = read_one(ahead, shape, disk, 1);
  EXPECT_EQ(again.got, 512u);
  EXPECT_EQ(again.bytes, disk.bytes().substr(512, 512));
  EXPECT_EQ(read_one(ahead, shape, disk, 2).got, 512u);
  EXPECT_EQ(disk.calls.back().count, window - 2) << "windows resume after the retry";
}

}  // namespace
}  // namespace torvek
