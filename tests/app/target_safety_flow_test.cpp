// The full-screen read against what else is in its target folder: a file
// planted under an output file's name, a second read holding the folder,
// and the order in which a read's map is put in place of an older one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/program.h"
#include "platform/base/failure.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_output_target.h"
#include "tests/app/program_script.h"
#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::after_read;
using testing::ScriptExhausted;
using testing::TempDir;
using testing::TestConsole;

constexpr int box_first_row = 7;
constexpr int box_reason_row = 14;

struct Drives {
  TempDir dir;
  std::string image = dir.file("floppy.img");
  std::string target = dir.file("target");

  Drives() {
    fixtures::write_file(image, fixtures::build_floppy(fixtures::FloppySize::kb360, {{"LETTER.TXT", "Dear reader"}}));
    fs::create_directory(target);
  }
  HostDisks disks() const {
    DriveMapResult r = parse_drive_map({"A=" + image, "C=" + target}, dir.path());
    EXPECT_TRUE(r.map.has_value()) << r.error;
    return HostDisks(*r.map);
  }
};

// The screen after a first F2 read of A into C that the error box stopped.
TestConsole read_into_the_error_box(const Drives& drives, RunState& state) {
  HostDisks disks = drives.disks();
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  return c;
}

struct Planted {
  const char* name;
  std::function<void(const Drives&)> plant;  // at target/TORVEK1.DAT
  const char* says;
};

void PrintTo(const Planted& c, std::ostream* os) { *os << c.name; }

class FlowPlanted : public ::testing::TestWithParam<Planted> {};

// Error 75, and on the box's free row the file and the reason.
TEST_P(FlowPlanted, ShowsError75WithTheFileAndWhyAndTheSourceStays) {
  const Drives drives;
  GetParam().plant(drives);
  const testing::FileState before = testing::state_of(drives.image);
  RunState state;
  const TestConsole c = read_into_the_error_box(drives, state);
  EXPECT_EQ(c.text_at(box_first_row, 3, 56), "ERROR  75 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.");
  const std::string reason = c.row_text(box_reason_row);
  EXPECT_NE(reason.find("TORVEK1.DAT: " + std::string(GetParam().says)), std::string::npos) << reason;
  EXPECT_EQ(testing::state_of(drives.image), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FlowPlanted,
    ::testing::Values(
        Planted{"HardLinkToTheSource",
                [](const Drives& d) { ASSERT_EQ(::link(d.image.c_str(), (d.target + "/TORVEK1.DAT").c_str()), 0); },
                "it is the disk being read"},
        Planted{"Fifo", [](const Drives& d) { ::mkfifo((d.target + "/TORVEK1.DAT").c_str(), 0600); },
                "not a regular file"},
        Planted{"SymbolicLinkToTheSource",
                [](const Drives& d) { fs::create_symlink(d.image, d.target + "/TORVEK1.DAT"); },
                "a symbolic link, not a file"},
        Planted{"ReadOnlyOldFile",
                [](const Drives& d) {
                  fixtures::write_file(d.target + "/TORVEK1.DAT", "kept");
                  ::chmod((d.target + "/TORVEK1.DAT").c_str(), 0444);
                },
                "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlowTargetLock, AFolderAnotherReadHoldsShowsError75AndWhy) {
  const Drives drives;
  fixtures::write_file(drives.target + "/TORVEK1.DAT", "the other read's");
  const HostOutputTarget other(drives.target, {});
  RunState state;
  const TestConsole c = read_into_the_error_box(drives, state);
  EXPECT_EQ(c.text_at(box_first_row, 3, 56), "ERROR  75 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.");
  // The path is shortened in the middle where the row is too short for it.
  EXPECT_NE(c.row_text(box_reason_row).find("read is writing into this folder"), std::string::npos)
      << c.row_text(box_reason_row);
  EXPECT_EQ(fixtures::read_file(drives.target + "/TORVEK1.DAT"), "the other read's");
}

// The map of a read begins before its old files go, and once the folder
// is held: the hook that puts the in-progress map in place sees them all.
TEST(FlowReadMap, IsBegunBeforeTheOldFilesGoAndEndedAfterTheRead) {
  const Drives drives;
  for (int n = 1; n <= 3; ++n) fixtures::write_file(drives.target + "/TORVEK" + std::to_string(n) + ".DAT", "old");
  HostDisks disks = drives.disks();
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  c.key(" ", after_read).esc();
  RunState state;
  int begun = 0, ended = 0;
  state.before_read = [&](const StartedRead& read) {
    ++begun;
    EXPECT_EQ(read.read_drive, 'A');
    EXPECT_TRUE(fs::exists(drives.target + "/TORVEK3.DAT")) << "an old file went before the map was begun";
    EXPECT_THROW({ const HostOutputTarget probe(drives.target, {}); }, Failure) << "the read does not hold its folder yet";
  };
  state.after_read = [&](const FinishedRead& read) {
    ++ended;
    EXPECT_EQ(read.end, ReadEnd::completed);
  };
  run_program(c, disks, disks, state);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_NE(fixtures::read_file(drives.target + "/TORVEK1.DAT"), "old");
}

}  // namespace
}  // namespace torvek
