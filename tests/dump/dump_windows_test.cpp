// Dumps of disks larger than a read window, from an image file, from loop
// devices of 512- and 4096-byte logical sectors and from an image whose
// reads really fail (served through FUSE), with damaged sectors where
// windows begin and end: the output is what the disk holds, sector by
// sector.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/read_ahead.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/failing_fuse.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::TestConsole;

constexpr std::uint64_t window = read_window_sectors;
// Two windows and part of a third; a whole number of 4096-byte blocks.
constexpr std::uint64_t disk_sectors = 2 * window + 1000;
constexpr int quota = 720;  // sectors in a 360 KB file

// Text, now and then a blank sector or one of binary bytes.
std::vector<std::string> disk_sectors_content() {
  std::vector<std::string> sectors;
  for (std::uint64_t n = 0; n < disk_sectors; ++n) {
    if (n % 7 == 3)
      sectors.push_back(testing::filled_sector(n % 2 ? 0 : 0xF6));
    else if (n % 11 == 5)
      sectors.push_back(testing::patterned_bytes(512, static_cast<std::uint32_t>(n)));
    else
      sectors.push_back(testing::text_sector(static_cast<unsigned>(n)));
  }
  return sectors;
}

std::vector<std::optional<std::string>> as_read(const std::vector<std::string>& sectors,
                                                const std::set<std::uint64_t>& damaged) {
  std::vector<std::optional<std::string>> read;
  for (std::uint64_t n = 0; n < sectors.size(); ++n)
    read.push_back(damaged.count(n) ? std::nullopt : std::optional(sectors[n]));
  return read;
}

std::set<std::uint64_t> run_of(std::uint64_t first, std::uint64_t last) {
  std::set<std::uint64_t> s;
  for (std::uint64_t n = first; n <= last; ++n) s.insert(n);
  return s;
}

std::vector<std::string> dump_whole(const DumpDrives& drives, DriveMap map, std::uint64_t last) {
  HostDisks disks(std::move(map));
  TestConsole console;
  console.key("x", static_cast<int>(last + 1));  // leaves the completion message
  const testing::ScreenRequest request{.read_drive = "A", .target_drive = "C", .max_kilobytes = 360,
                            .translate = "OFF", .start_sector = 0, .last_sector = SectorBound{last, 0}};
  EXPECT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  EXPECT_EQ(console.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  return drives.output_files();
}

struct DamageCase {
  const char* name;
  std::set<std::uint64_t> damaged;
};

// A listed sector fails the reads that cover it; through FUSE the kernel
// itself answers them with EIO.
enum class Medium { image, loop512, loop4096, failing_fuse };

std::string case_name(const ::testing::TestParamInfo<std::tuple<DamageCase, Medium>>& info) {
  const char* const media[] = {"Image", "Loop512", "Loop4096", "FuseEio"};
  return std::string(std::get<0>(info.param).name) + media[static_cast<int>(std::get<1>(info.param))];
}

class WindowDump : public ::testing::TestWithParam<std::tuple<DamageCase, Medium>> {};

TEST_P(WindowDump, OutputHoldsEveryReadableSectorInOrder) {
  const auto& [c, medium] = GetParam();
  DumpDrives drives;
  const std::vector<std::string> sectors = disk_sectors_content();
  drives.write_image(sectors);
  DriveMap map = drives.map(c.damaged);
  std::optional<testing::LoopDevice> loop;
  std::optional<testing::FailingImageMount> fuse;
  if (medium == Medium::failing_fuse) {
    fuse.emplace(fixtures::read_file(drives.image), c.damaged);
    if (!fuse->mounted()) return testing::skip_or_fail(fuse->why_not());
    map['A'] = Drive{fuse->image_path(), DriveKind::image, {}};
  } else if (medium != Medium::image) {
    loop.emplace(drives.image, medium == Medium::loop512 ? 512u : 4096u);
    if (!loop->attached()) return testing::skip_or_fail(loop->why_not());
    map['A'] = Drive{loop->device(), DriveKind::block_device, c.damaged};
  }
  EXPECT_EQ(dump_whole(drives, map, disk_sectors - 1),
            testing::expected_files(as_read(sectors, c.damaged), false, quota));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowDump,
    ::testing::Combine(::testing::Values(DamageCase{"Undamaged", {}},
                                         DamageCase{"FirstSectorOfAWindow", {window}},
                                         DamageCase{"LastSectorOfAWindow", {2 * window - 1}},
                                         DamageCase{"RunLongerThanAWindow", run_of(1000, 3500)},
                                         DamageCase{"ScatteredAndTheLastSector", {1, 777, 3001, disk_sectors - 1}}),
                       ::testing::Values(Medium::image, Medium::loop512, Medium::loop4096,
                                         Medium::failing_fuse)),
    case_name);

// The whole sectors come through windows, the 300 bytes after them on
// their own: the output ends in exactly those bytes.
TEST(WindowDump, ImageEndingInAPartSector) {
  DumpDrives drives;
  const std::vector<std::string> sectors = disk_sectors_content();
  std::string bytes;
  for (const std::string& s : sectors) bytes += s;
  const std::string tail = testing::text_sector(99999).substr(0, 300);
  fixtures::write_file(drives.image, bytes + tail);
  std::vector<std::string> expected = testing::expected_files(as_read(sectors, {}), false, quota);
  expected.back() += tail;
  EXPECT_EQ(dump_whole(drives, drives.map(), disk_sectors), expected);
}

}  // namespace
}  // namespace torvek
