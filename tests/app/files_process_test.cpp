// `torvek files` as a script runs it: the listing's lines against the
// files the tools wrote, names that would break a line, the rescue map
// beside the image, and the statuses.
#include <gtest/gtest.h>

#include <sstream>

#include "files/disk_files.h"
#include "platform/disk/map_text.h"
#include "platform/disk/open_device.h"
#include "platform/disk/rescue_map.h"
#include "tests/app/files_forms.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/fs_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

using fixtures::FsKind;
using fixtures::ImageFile;

testing::Finished files(const std::vector<std::string>& args, const testing::TempDir& dir) {
  return testing::run_form("files", args, dir);
}

// A newline at the end adds no empty last line; text after the last newline still counts as a
// line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps the entries alone, so that the tests need not repeat the header's text.
std::vector<std::string> file_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& l : lines_of(out))
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

// Status 2 covers bad usage and a source or map that cannot be read; 1 covers a source that is
// there but has no files to list. The last case gives the wiped image a missing map as well: the
// map is what gets reported, with 2, although the image alone ends with 1.
TEST(FilesCommand, RefusesBadUsageAndSourcesWithoutAFileSystem) {
  testing::TempDir dir;
  fixtures::write_file(dir.file("wiped.img"), testing::patterned_bytes(1 << 20, 5));
  testing::expect_refusals("files", {
      {{}, 2, "files takes one SOURCE"},
      {{"a.img", "b.img"}, 2, "files takes one SOURCE"},
      {{"--map"}, 2, "--map"},
      {{"--carve", "a.img"}, 2, "carve"},
      {{dir.file("nothing.img")}, 2, "cannot read"},
      {{dir.path()}, 1, "it is a directory"},
      {{dir.file("wiped.img")}, 1, "no file system found on"},
      {{"--map", dir.file("none.map"), dir.file("wiped.img")}, 2, "cannot read the map"},
  }, dir);
}

// Names a person can give on Linux that would split a line or drive the
// terminal, listed one line each.
TEST(FilesCommand, ListsEachFileOnOneLineWithItsNameEscaped) {
  if (!testing::running_as_root()) return testing::skip_or_fail("debugfs on a file of root's");
  testing::TempDir dir;
  const std::vector<ImageFile> written{
      {"/plain.txt", "plain\n"},
      {"/tab\there.txt", "t"},
      {"/new\nline.txt", "nl"},
      {"/esc\x1b[31m.txt", "esc"},
      {"/sub/back\\slash", testing::patterned_bytes(70000, 6)},
  };
  const std::string why = fixtures::build_fs_image(FsKind::ext4, dir.file("disk.img"), 8, written, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const testing::Finished run = files({dir.file("disk.img")}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
  EXPECT_NE(run.out.find("# STATE\tSIZE\tMISSING\tPATH\n"), std::string::npos);
  std::vector<std::string> listed = file_lines(run.out);
  // The order of the listing is not under test. Sorting compares the lines as text, which is why
  // the expected ones below stand by the digits of their sizes.
  std::sort(listed.begin(), listed.end());
  // Tabs separate the columns and newlines the entries, so both must be escaped in a name: the tab
  // becomes \x09, four plain characters. A backslash is doubled, which keeps a name that really
  // contains "\x09" distinct from an escaped tab.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "live\t1\t0\t/tab\\x09here.txt",
                        "live\t2\t0\t/new\\x0aline.txt",
                        "live\t3\t0\t/esc\\x1b[31m.txt",
                        "live\t6\t0\t/plain.txt",
                        "live\t70000\t0\t/sub/back\\\\slash",
                    }));
}

// The map beside an image, and one given with --map, decide what is
// missing: the bytes of a file on sectors the map does not mark finished.
TEST(FilesCommand, CountsTheBytesTheRescueMapLeavesUnfinished) {
  if (!testing::running_as_root()) return testing::skip_or_fail("mtools on a file of root's");
  testing::TempDir dir;
  const std::string big = testing::patterned_bytes(40000, 7);
  const std::vector<ImageFile> written{{"/big.bin", big}, {"/small.txt", "small\n"}};
  const std::string image = dir.file("disk.img");
  const std::string why = fixtures::build_fs_image(FsKind::fat16, image, 16, written, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  // The image is walked in this process only to learn where the file's bytes lie on the device;
  // the listing itself comes from the binary further down.
  DeviceOpen opened = open_sector_device(image, DriveKind::image);
  ASSERT_TRUE(opened.device);
  const DiskFiles disk = walk_disk_files(*opened.device);
  // The hole starts 4096 bytes into the file's first run. It is 1536 bytes long, so that run must
  // hold at least 5632 bytes for the whole hole to belong to big.bin. Zero means the file was not
  // found.
  std::uint64_t at = 0;
  for (const FoundFile& f : disk.files)
    if (f.path == "/big.bin") at = f.runs.at(0).device_offset + 4096;
  ASSERT_NE(at, 0u);
  const std::uint64_t bytes = opened.device->sectors() * 512;
  RescueMap map = fresh_map(bytes);
  // The order matters: everything is marked finished first, then three sectors of 512 bytes are
  // marked bad on top. The other way round the hole would be covered again and nothing would be
  // missing.
  set_status(map, {0, bytes}, BlockStatus::finished);
  set_status(map, {at, 1536}, BlockStatus::bad_sector);
  // The image's name with ".map" added is where the command looks when no --map is given.
  fixtures::write_file(image + ".map", map_text(map, {}));
  // A second map of the same size without the hole, under a name the command would not find by
  // itself.
  RescueMap whole = fresh_map(bytes);
  set_status(whole, {0, bytes}, BlockStatus::finished);
  fixtures::write_file(dir.file("whole.map"), map_text(whole, {}));

  // The status is not checked here; a run that failed would show as a list that does not match.
  std::vector<std::string> beside = file_lines(files({image}, dir).out);
  std::sort(beside.begin(), beside.end());
  // Only the file over the hole loses bytes: 3 x 512 = 1536. As text, 40000 sorts before 6.
  EXPECT_EQ(beside, (std::vector<std::string>{"live\t40000\t1536\t/big.bin", "live\t6\t0\t/small.txt"}));
  std::vector<std::string> given = file_lines(files({"--map", dir.file("whole.map"), image}, dir).out);
  std::sort(given.begin(), given.end());
  // The map with the hole still lies beside the image, so 0 missing shows that the one given with
  // --map is used in its place, not added to it.
  EXPECT_EQ(given, (std::vector<std::string>{"live\t40000\t0\t/big.bin", "live\t6\t0\t/small.txt"}));
}

}  // namespace
}  // namespace torvek
