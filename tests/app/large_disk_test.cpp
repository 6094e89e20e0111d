// A disk of 9 GB, a sparse image with a partition table: sectors past
// 16,777,216, where a single-precision number can no longer tell one from
// the next, are reached by the go-to prompt, the phrase search and a read
// of a marked range, each exactly. No test here reads the whole disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "browser/goto_search.h"
#include "browser/selection.h"
#include "dump/dump.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "tests/app/program_script.h"
#include "tests/browser/browser_fakes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;
using testing::ScriptExhausted;
using testing::TempDir;
using testing::TestConsole;

constexpr std::uint64_t disk_sectors = 9ull * 1024 * 1024 * 2;  // 18,874,368
constexpr std::uint64_t last = disk_sectors - 1;
constexpr std::uint64_t first_inexact = 16777216;  // 2^24
const std::uint64_t marked[] = {first_inexact, first_inexact + 1, last};

std::string f(key::Scan scan) { return key::extended(scan); }

class LargeDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(target);
    const std::string why = fixtures::make_image(
        image, {"truncate -s 9G \"$IMG\" && printf 'label: dos\\nstart=2048, type=7\\n' | sfdisk -q \"$IMG\"",
                {"truncate", "sfdisk"}});
    if (!why.empty()) return testing::skip_or_fail(why);
    for (std::uint64_t n : marked) fixtures::write_bytes_at(image, n * 512, fixtures::marker_sector(n));
  }

  DriveMap map() const {
    DriveMap m;
    m['A'] = Drive{image, DriveKind::image, {}};
    m['C'] = Drive{target, DriveKind::directory, {}};
    m.current = 'C';
    return m;
  }

  std::string output(int file_number) const {
    return fixtures::read_file(target + "/TORVEK" + std::to_string(file_number) + ".DAT");
  }

  TempDir dir;
  std::string image = dir.file("nine.img");
  std::string target = dir.file("out");
};

TEST_F(LargeDisk, ItsSizeIsTheImagesAndItIsNotCorrupt) {
  HostDisks disks(map());
  const DriveSize size = disks.read_drive_size("A");
  EXPECT_TRUE(size.recognised);
  EXPECT_EQ(size.sectors, disk_sectors);
  EXPECT_EQ(last_sector_of(disk_sectors), last);
}

TEST_F(LargeDisk, ADumpOfARangeAroundTheMarkersKeepsEachOnceInOrder) {
  HostDisks disks(map());
  const struct {
    std::uint64_t first, last;
    std::string want;
    std::string total;
  } ranges[] = {
      {first_inexact - 2, first_inexact + 3,
       fixtures::marker_sector(first_inexact) + fixtures::marker_sector(first_inexact + 1), " 16777219 "},
      {last - 3, last, fixtures::marker_sector(last), " 18874367 "},
  };
  for (const auto& r : ranges) {
    TestConsole console;
    console.key("x", static_cast<int>(r.last - r.first + 1));
    const ReadOptions options{.range = {r.first, r.last}};
    const ShownRead shown{.read_drive = 'A', .target_drive = 'C', .last_sector = {r.last, 0},
                          .target_directory = disks.drive_info('C').host_path};
    EXPECT_EQ(dump_sectors(console, *disks.open_device('A'), *disks.open_target('C'), options, shown),
              ReadEnd::completed);
    EXPECT_EQ(output(1), r.want) << r.first;
    EXPECT_EQ(console.text_at(14, 30, 15 + static_cast<int>(r.total.size())), "TOTAL SECTORS: " + r.total);
  }
}

// The selection screen over the whole disk: F5 to each marker and past the
// end, and F7 from just before the first marker to each in turn.
TEST_F(LargeDisk, F5AndF7ReachEveryMarkedSectorExactly) {
  HostDisks disks(map());
  RecordingConsole console;
  const std::string phrase = "marker of sector";
  console.key(f(key::f5)).type("16777217");  // eight digits fill the field
  console.key(f(key::f5)).type("18874367");
  console.key(f(key::f5)).type("18874368");  // one past the end: a beep, asked again
  console.esc();
  console.key(f(key::f5)).type("16777215");
  console.key(f(key::f7)).type(phrase).enter();
  console.key(f(key::f7), 10).type(phrase).enter();
  console.key(f(key::f9), 10);
  SectorBound begin{0, 0}, end{last, 0};
  ASSERT_EQ(select_sectors(console, *disks.open_device('A'), begin, end, false), SelectionEnd::read);

  // The screen as each stop left it is the one seen when its next key came.
  const struct {
    std::size_t key;  // index of the key taken after the stop
    std::uint64_t shown;
    std::string text;
  } stops[] = {{9, first_inexact + 1, fixtures::marker_sector(first_inexact + 1)},
               {18, last, fixtures::marker_sector(last)},
               {37, first_inexact - 1, ""},
               {38 + phrase.size() + 1, first_inexact, fixtures::marker_sector(first_inexact)},
               {39 + 2 * (phrase.size() + 1), first_inexact + 1, fixtures::marker_sector(first_inexact + 1)}};
  for (const auto& stop : stops) {
    ASSERT_LT(stop.key, console.taken.size());
    const Screen& s = console.taken[stop.key].screen;
    const std::string number = " " + std::to_string(stop.shown) + " ";
    EXPECT_EQ(testing::raw_text(s, 19, 56, static_cast<int>(number.size())), number) << stop.shown;
    const std::string shown_text = stop.text.empty() ? std::string(80, ' ') : stop.text.substr(0, 80);
    EXPECT_EQ(testing::raw_text(s, 7, 1, 80), shown_text) << stop.shown;
  }
  EXPECT_EQ(console.beeps(), 1u);  // 18874368 only
  // The end reads in full where the screen opened.
  EXPECT_EQ(testing::raw_text(console.taken[0].screen, 19, 27, 10), " 18874367 ");
}

TEST_F(LargeDisk, TheMarkedRangeOfTheSelectionScreenIsRead) {
  TestConsole c;
  testing::first_pass(c, "A", false, "360", key::f4);
  c.key(f(key::f5)).type("16777216");
  c.key(f(key::f1)).key(f(key::page_down)).key(f(key::f3)).key(f(key::f9));
  HostDisks disks(map());
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);  // at the completion message
  EXPECT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  EXPECT_EQ(state.read.range.first, first_inexact);
  EXPECT_EQ(state.last_sector, (SectorBound{first_inexact + 1, 0}));
  EXPECT_EQ(output(1), fixtures::marker_sector(first_inexact) + fixtures::marker_sector(first_inexact + 1));
}

}  // namespace
}  // namespace torvek
