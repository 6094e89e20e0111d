// The error trap over the real disk services: a failure raised by one
// operation of HostDisks shows the error box, the files keep what reached
// the disk, and C starts over with the settings kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "tests/support/read_seams.h"
#include "platform/console/keys.h"
#include "tests/app/program_script.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::after_read;
using testing::ScriptExhausted;
using testing::TempDir;
using testing::TestConsole;

// A target that fills up at the append number `full_at`, counted in
// `appends` over every read: as a real full disk does, the file is closed
// with what it held, then 61.
class FillingTarget : public testing::TargetBetween {
 public:
  FillingTarget(std::unique_ptr<OutputTarget> inner, int full_at, int& appends)
      : TargetBetween(std::move(inner)), full_at_(full_at), appends_(appends) {}

  void append(std::string_view bytes) override {
    if (++appends_ == full_at_) {
      close_file();
      raise_failure(err::disk_full);
    }
    TargetBetween::append(bytes);
  }

 private:
  int full_at_;
  int& appends_;
};

// Host disks whose target fills up at the append number `full_at`.
struct FillingDisks {
  FillingDisks(DriveMap map, int full_at)
      : host(std::move(map)), opener(host, [this, full_at](std::unique_ptr<OutputTarget> target) {
          return std::make_unique<FillingTarget>(std::move(target), full_at, appends);
        }) {}
  HostDisks host;
  int appends = 0;
  testing::OpenerBetween opener;
};

struct Drives {
  TempDir dir;
  std::string image_path = dir.file("floppy.img");
  std::string target = dir.file("target");
  std::string image;

  Drives() {
    std::string letter, notes;
    for (int i = 0; i < 40; ++i) letter += "Dear reader, this is line " + std::to_string(i) + ".\r\n";
    for (int i = 0; i < 60; ++i) notes += "Note " + std::to_string(i) + ": keep the receipts.\r\n";
    image = fixtures::build_floppy(fixtures::FloppySize::kb360,
                                   {{"LETTER.TXT", letter}, {"NOTES.TXT", notes}},
                                   fixtures::Damage::root_directory_zeroed);
    fixtures::write_file(image_path, image);
    fs::create_directory(target);
  }

  DriveMap map() const {
    DriveMapResult r = parse_drive_map({"A=" + image_path, "C=" + target}, dir.path());
    EXPECT_TRUE(r.map.has_value()) << r.error;
    return *r.map;
  }

  std::vector<std::string> sectors() const {
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 512 <= image.size(); at += 512) out.push_back(image.substr(at, 512));
    return out;
  }

  std::string file(int n) const {
    return fixtures::read_file(target + "/TORVEK" + std::to_string(n) + ".DAT");
  }
};

TEST(TrapOverHostDisks, ADiskFullReadKeepsItsFilesAndCStartsOverWithTheSettings) {
  Drives drives;
  const std::vector<std::string> pieces = testing::kept_pieces(drives.sectors(), false);
  ASSERT_GT(pieces.size(), 6u);
  {
    FillingDisks disks(drives.map(), 5);
    TestConsole c;
    testing::first_pass(c, "A", false, "1", key::f2);
    RunState state;
    EXPECT_THROW(run_program(c, disks.host, disks.opener, state), ScriptExhausted);
    EXPECT_EQ(c.text_at(7, 3, 58), "THIS DISK IS FULL. INSERT NEW DISK OR REMOVE UNUSED FILES.");
    // Two full files of two sectors each, and the third closed empty.
    EXPECT_EQ(drives.file(1), pieces[0] + pieces[1]);
    EXPECT_EQ(drives.file(2), pieces[2] + pieces[3]);
    EXPECT_EQ(drives.file(3), "");
    EXPECT_FALSE(fs::exists(drives.target + "/TORVEK4.DAT"));
  }
  FillingDisks disks(drives.map(), 5);
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  c.key("c", after_read);  // past the polls of the sectors read before the failure
  testing::same_again(c, false, key::f2);
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks.host, disks.opener, state);
  const std::vector<std::string> want = testing::expected_output(drives.sectors(), false, 1);
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(drives.file(static_cast<int>(i) + 1), want[i]) << "TORVEK" << i + 1 << ".DAT";
  EXPECT_FALSE(fs::exists(drives.target + "/TORVEK" + std::to_string(want.size() + 1) + ".DAT"));
}

TEST(TrapOverHostDisks, ADeviceNodeOfTheFirstOutputNameShowsError75AndNothingIsWritten) {
  if (::geteuid() != 0) return testing::skip_or_fail("mknod of a device node needs root");
  Drives drives;
  const std::string node = drives.target + "/TORVEK1.DAT";
  ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  HostDisks disks(drives.map());
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(c.text_at(7, 3, 56), "ERROR  75 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.");
  struct stat st {};
  ASSERT_EQ(::lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(std::distance(fs::directory_iterator(drives.target), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace torvek
