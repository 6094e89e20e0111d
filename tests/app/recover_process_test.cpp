// `torvek recover` as a script runs it, on images the tools made: every
// live file byte for byte at its path, the deleted ones at least as many
// whole as The Sleuth Kit's own tsk_recover gives, the rescue map's holes
// exact, and names and trees a damaged disk can hold kept inside the
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "files/disk_files.h"
#include "platform/disk/open_device.h"
#include "platform/disk/map_text.h"
#include "platform/disk/rescue_map.h"
#include "tests/app/files_forms.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/fs_images.h"
#include "tests/support/command_output.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::FsKind;
using fixtures::ImageFile;

// Every test here runs the command through this, and gets back its exit status, standard output
// and standard error.
testing::Finished recover(const std::vector<std::string>& args, const testing::TempDir& dir) {
  return testing::run_form("recover", args, dir);
}

using testing::contents;

// Every regular file under `root`, by its path from there.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> files;
  // The iterator does not descend into linked directories, and links to files are skipped
  // explicitly because `is_regular_file` looks through them. What a link points to outside the
  // folder therefore never counts as recovered. The map sorts by path, which a later test relies
  // on.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), root).string()] = contents(e.path());
  return files;
}

// Three live files and two deleted ones, each with different bytes so that a file can be
// recognised by its content alone. The tests call this again for the expected bytes and take the
// report as element 1, so the order matters. The report's 204,803 bytes end in a partial sector.
std::vector<ImageFile> documents() {
  return {
      {"/letter.txt", "Dear reader,\n"},
      {"/docs/report.txt", testing::patterned_bytes(200 * 1024 + 3, 11)},
      {"/docs/deep/er/notes.txt", testing::patterned_bytes(7000, 12)},
      {"/old one.txt", testing::patterned_bytes(12000, 13), true},
      {"/docs/draft.txt", testing::patterned_bytes(3000, 14), true},
  };
}

class RecoverEach : public ::testing::TestWithParam<FsKind> {
 protected:
  void SetUp() override {
    if (!testing::running_as_root()) return testing::skip_or_fail("the FUSE and loop file systems need root");
    // FAT32 needs at least 65,525 clusters, which even at 512 bytes each is more than 32 MB. The
    // other kinds fit in 16.
    const unsigned megabytes = GetParam() == FsKind::fat32 ? 40 : 16;
    const std::string why = fixtures::build_fs_image(GetParam(), image(), megabytes, documents(), dir_.path());
    // An empty string means the image was built; otherwise it says why not.
    if (!why.empty()) return testing::skip_or_fail(why);
    built_ = true;
  }
  std::string image() const { return dir_.file("disk.img"); }

  testing::TempDir dir_;
  // Stays false when the image could not be made, and the test bodies then return at once.
  bool built_ = false;
};

TEST_P(RecoverEach, WritesEveryLiveFileAtItsPathAndTheDeletedOnesAtLeastAsWholeAsTskRecover) {
  if (!built_) return;
  const testing::Finished run = recover({image(), dir_.file("out")}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, std::string> got = tree_of(dir_.file("out"));
  for (const ImageFile& f : documents()) {
    if (f.deleted) continue;
    // Paths in the image start with a slash, while those of `tree_of` are relative to the output
    // folder.
    const auto it = got.find(f.path.substr(1));
    ASSERT_NE(it, got.end()) << f.path;
    EXPECT_EQ(it->second, f.bytes) << f.path;
  }
  // A deleted file counts as whole where some file under deleted/ holds
  // its bytes exactly, whatever name the damaged entry left it.
  const auto whole_deleted = [&](const std::map<std::string, std::string>& tree, const std::string& under) {
    int whole = 0;
    for (const ImageFile& f : documents()) {
      if (!f.deleted) continue;
      for (const auto& [path, bytes] : tree)
        if (path.rfind(under, 0) == 0 && bytes == f.bytes) {
          ++whole;
          break;
        }
    }
    return whole;
  };
  // With `-e` the tool writes allocated files as well as deleted ones. The live ones do not raise
  // its count, since only the bytes of the deleted documents are looked for.
  ASSERT_TRUE(testing::successful_output("tsk_recover -e " + fixtures::shell_quoted(image()) + " " +
                                         fixtures::shell_quoted(dir_.file("tsk")) + " 2>&1"));
  const int ours = whole_deleted(got, "deleted/");
  const int theirs = whole_deleted(tree_of(dir_.file("tsk")), "");
  // The comparison alone would hold if both tools found nothing, so the exact count of 2 is
  // required as well.
  EXPECT_GE(ours, theirs);
  EXPECT_EQ(ours, 2);
  EXPECT_NE(run.out.find(" deleted recovered"), std::string::npos) << run.out;
  // The first newline is also the last character, so the summary is exactly one line.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
}

// The map marks a kilobyte inside the report bad and the image still holds
// the report's bytes there: the file gets a hole, the report its range.
TEST_P(RecoverEach, BytesTheMapLeavesUnfinishedAreHolesAndTheReportSaysWhere) {
  if (!built_) return;
  DeviceOpen opened = open_sector_device(image(), DriveKind::image);
  ASSERT_TRUE(opened.device);
  // The walk tells where the file system put the report on the disk, which differs between the
  // kinds of image and cannot be written down here.
  const DiskFiles disk = walk_disk_files(*opened.device);
  // Byte 12800 of the report: well inside the file and on a sector boundary.
  const std::uint64_t file_offset = 4096 * 3 + 512;
  // Zero stands for not found. It cannot be a real answer, since the start of the disk does not
  // hold file data.
  std::uint64_t at = 0;
  // Finds the stored run that covers the offset and adds the distance into it. A run starting at
  // file offset 8192 and device offset 100000 would put byte 12800 at 104608.
  for (const FoundFile& f : disk.files)
    if (f.path == "/docs/report.txt")
      for (const FileRun& r : f.runs)
        if (r.kind == RunKind::stored && r.file_offset <= file_offset && file_offset < r.file_offset + r.length)
          at = r.device_offset + (file_offset - r.file_offset);
  ASSERT_NE(at, 0u);
  const std::uint64_t bytes = opened.device->sectors() * 512;
  RescueMap map = fresh_map(bytes);
  // The order matters: the whole disk is marked finished first, then the bad kilobyte is laid over
  // it. The other way round the bad range would be overwritten and no hole would appear.
  set_status(map, {0, bytes}, BlockStatus::finished);
  set_status(map, {at, 1024}, BlockStatus::bad_sector);
  fixtures::write_file(dir_.file("rescued.map"), map_text(map, {}));

  // The image still holds good bytes in the bad range, so only the map can cause the hole. With
  // `--live` the deleted files are left out, and no deleted/ folder may appear.
  const testing::Finished run = recover({"--live", "--map", dir_.file("rescued.map"), image(), dir_.file("out")}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string wanted = documents()[1].bytes;
  wanted.replace(file_offset, 1024, std::string(1024, '\0'));
  EXPECT_EQ(contents(dir_.file("out/docs/report.txt")), wanted);
  EXPECT_FALSE(fs::exists(dir_.file("out/deleted")));
  const std::string report = contents(dir_.file("out/torvek-recover.txt"));
  // The fields are the state, the size, the bytes missing, the path on the disk, the path in the
  // folder and the missing range. The range is inclusive: 1024 bytes from 12800 end at 13823.
  EXPECT_NE(report.find("live\t204803\t1024\t/docs/report.txt\tdocs/report.txt\t12800-13823\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("# ended: completed\n"), std::string::npos) << report;
  EXPECT_EQ(run.out, "2 files whole, 1 damaged, 1,024 bytes missing, 0 deleted recovered\n");
}

// Runs both tests on each of the six file systems. The returned name becomes part of the test's
// name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tools, RecoverEach,
                         ::testing::Values(FsKind::fat12, FsKind::fat16, FsKind::fat32, FsKind::exfat, FsKind::ntfs,
                                           FsKind::ext4),
                         [](const auto& info) { return std::string(fixtures::fs_kind_name(info.param)); });

TEST(RecoverCommand, RefusesBadUsageAndFoldersItMayNotWriteIn) {
  testing::TempDir dir;
  // A readable image of one megabyte that holds no file system, so the cases using it get past
  // opening the source and fail on the folder or on the search.
  fixtures::write_file(dir.file("wiped.img"), testing::patterned_bytes(1 << 20, 5));
  // Each row gives the arguments, the exit status and a piece of the message. Bad usage ends with
  // 2, and so do a source that does not exist and a folder whose parent is missing. A directory as
  // source, a plain file as target and a disk without a file system end with 1.
  testing::expect_refusals("recover", {
      {{"a.img"}, 2, "recover takes a SOURCE and a DIRECTORY"},
      {{"--live", "--deleted", "a.img", "out"}, 2, "leave nothing to recover"},
      {{"--report"}, 2, "--report"},
      {{dir.file("nothing.img"), dir.file("out")}, 2, "cannot read"},
      {{dir.file("wiped.img"), dir.file("no/such/out")}, 2, "cannot write to"},
      {{dir.path(), dir.file("out")}, 1, "it is a directory"},
      {{dir.file("wiped.img"), dir.file("wiped.img")}, 1, "cannot write to"},
      {{dir.file("wiped.img"), dir.file("out")}, 1, "no file system found on"},
  }, dir);
}

// A folder on the disk being read, through a loop mount of the image.
TEST(RecoverCommand, NeverWritesOntoTheDiskItReads) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a loop mount needs root");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string why = fixtures::build_fs_image(FsKind::ext4, image, 8, {{"/a.txt", "a\n"}}, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  testing::LoopDevice loop(image, 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  // Declared after the loop device and so destroyed before it, as the mount depends on that
  // device.
  testing::DeviceMount mount(loop.device(), "ext4");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  // The source is named by the image's path and the folder by a mount of the loop device over it.
  // The two paths have nothing in common, so comparing names would not show that they are the same
  // disk.
  const testing::Finished run = recover({image, mount.path()}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("it is on the disk being read"), std::string::npos) << run.err;
  // The refusal must come before anything is written, the report included.
  EXPECT_FALSE(fs::exists(mount.path() + "/torvek-recover.txt"));
}

// What a damaged ext4 can hold, made with debugfs and a byte patched in a
// directory: a slash inside a name, a file named "..", control bytes, a
// directory that contains itself, a size past the disk's; and a link
// planted in the folder where a recovered folder would go.
TEST(RecoverCommand, KeepsHostileNamesAndTreesInsideTheFolder) {
  if (!testing::running_as_root()) return testing::skip_or_fail("debugfs on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::vector<ImageFile> written{
      {"/aXb.txt", "slash\n"},     {"/xx", "dots\n"},          {"/esc\x1b]0;owned\x07.txt", "esc\n"},
      {"/sub/f.txt", "inside\n"},  {"/huge.bin", "h"},         {"/docs/report.txt", "report\n"},
  };
  std::string why = fixtures::build_fs_image(FsKind::ext4, image, 8, written, dir.path());
  // The link makes /sub contain itself, so a walk that does not remember directories would never
  // end. The new size is 2 to the 47th minus 1, or 140,737,488,355,327 bytes, on a disk of 8 MB.
  if (why.empty())
    why = fixtures::make_image(image, {"debugfs -w -R 'ln /sub /sub/again' \"$IMG\" && debugfs -w -R 'sif /huge.bin "
                                       "size 0x7fffffffffff' \"$IMG\"",
                                       {"debugfs"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  std::string bytes = contents(image);
  const std::size_t slash = bytes.find("aXb.txt");
  // In an ext4 directory entry the name follows its length byte and its type byte, here 2 and 1
  // for a regular file. Searching for them too avoids hitting some other pair of x. The explicit
  // length of 4 takes the literal exactly.
  const std::size_t dots = bytes.find(std::string("\x02\x01xx", 4));
  ASSERT_NE(slash, std::string::npos);
  ASSERT_NE(dots, std::string::npos);
  fixtures::write_bytes_at(image, slash + 1, "/");
  // Skips the length and type bytes, so only the two letters of the name change.
  fixtures::write_bytes_at(image, dots + 2, "..");
  const std::string out = dir.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  // The link sits where the folder docs would be created. A recovery that followed it would write
  // report.txt outside the output folder.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), (out + "/docs").c_str()), 0);

  const testing::Finished run = recover({image, out}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
  EXPECT_TRUE(fs::is_symlink(out + "/docs"));
  std::map<std::string, std::string> got = tree_of(out);
  got.erase("torvek-recover.txt");
  // The slash becomes the Unicode division slash, ".." gets an underscore in front, and docs moves
  // to a second name beside the link. Control bytes are kept in the file name itself. The literal
  // is split before b.txt because b is a hexadecimal digit and would be read as part of the
  // escape. /huge.bin and /sub/again must be missing.
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"a\xe2\x88\x95" "b.txt", "slash\n"},
                     {"_..", "dots\n"},
                     {"esc\x1b]0;owned\x07.txt", "esc\n"},
                     {"sub/f.txt", "inside\n"},
                     {"docs (2)/report.txt", "report\n"},
                 }));
  const std::string report = contents(out + "/torvek-recover.txt");
  EXPECT_NE(report.find("skipped\t/huge.bin\tclaims 140737488355327 bytes, more than the disk holds\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("skipped\t/sub/again\ta directory listed before"), std::string::npos) << report;
  // Nothing is missing from this file, so the last field is empty and the line ends in a tab.
  EXPECT_NE(report.find("live\t7\t0\t/docs/report.txt\tdocs (2)/report.txt\t\n"), std::string::npos) << report;
  // The listing names it without handing the terminal its escape.
  const testing::Finished listed = testing::run_torvek(TORVEK_BINARY, {"files", image}, dir.path());
  // The escape and bell bytes appear as the visible text \x1b and \x07, unlike the recovered
  // file's name, which keeps them raw.
  EXPECT_NE(listed.out.find("live\t4\t0\t/esc\\x1b]0;owned\\x07.txt\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
}

// Two deleted files whose first letters FAT forgot: one name, two files.
TEST(RecoverCommand, ASecondEqualNameGetsANumber) {
  if (!testing::running_as_root()) return testing::skip_or_fail("mtools on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  // Deleting a file on FAT overwrites the first byte of its name, so xa.txt and ya.txt both come
  // back as _a.txt.
  const std::vector<ImageFile> written{{"/xa.txt", "first\n", true}, {"/ya.txt", "second\n", true}};
  const std::string why = fixtures::build_fs_image(FsKind::fat16, image, 16, written, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const testing::Finished run = recover({"--deleted", image, dir.file("out")}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> got = tree_of(dir.file("out"));
  got.erase("torvek-recover.txt");
  // Stops the test here if a file is lost, because the iterators below are dereferenced without a
  // further check.
  ASSERT_EQ(got.size(), 2u);
  auto it = got.begin();
  // The numbered name comes first because the map is sorted and a space orders before a dot.
  EXPECT_EQ(it->first, "deleted/_a (2).txt");
  EXPECT_EQ((++it)->first, "deleted/_a.txt");
  // Compared as a set, since which of the two files gets the number is left open.
  std::set<std::string> contents_got{got.begin()->second, std::next(got.begin())->second};
  EXPECT_EQ(contents_got, (std::set<std::string>{"first\n", "second\n"}));
}

// Text on sectors no file holds comes back carved, and a live document
// only under its name.
TEST(RecoverCommand, CarvesOnlyTheSectorsNoRecoveredFileCovers) {
  if (!testing::running_as_root()) return testing::skip_or_fail("mtools on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  std::string live;
  while (live.size() < 3000) live += "The live letter speaks of apples and pears. ";
  const std::string why = fixtures::build_fs_image(FsKind::fat16, image, 16, {{"/live.txt", live}}, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  std::string lost;
  while (lost.size() < 1500) lost += "A lost page about rivers and hills, in no file. ";
  // Exactly three sectors, so the text fills them to the end and no foreign bytes follow it in the
  // last one.
  lost.resize(1536);
  // Near the end of the disk: clusters no file of this one holds.
  fixtures::write_bytes_at(image, 15u * 1024 * 1024, lost);
  const testing::Finished run = recover({"--carve", "--live", image, dir.file("out")}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contents(dir.file("out/live.txt")), live);
  // The carved files are joined before searching, so the test does not depend on their names or on
  // how many pieces the text comes back in.
  std::string carved;
  for (const auto& [path, bytes] : tree_of(dir.file("out/carved"))) carved += bytes;
  EXPECT_NE(carved.find(lost.substr(0, 512)), std::string::npos);
  // The live letter is plain text too and would be carved if its sectors were not excluded, so
  // finding its words here would mean it was recovered twice.
  EXPECT_EQ(carved.find("apples and pears"), std::string::npos);
  EXPECT_NE(run.out.find("; carved: "), std::string::npos) << run.out;
}

// Where the walk finds each file of an image: its first run, in blocks.
struct FirstBlocks {
  // Zero tells the caller that the image could not be opened or held no file system; the tests
  // check for that before dividing by it.
  std::uint64_t block_size = 0;
  std::uint64_t disk_bytes = 0;
  std::map<std::string, std::uint64_t> start;
};

FirstBlocks first_blocks(const std::string& image) {
  FirstBlocks found;
  DeviceOpen opened = open_sector_device(image, DriveKind::image);
  if (!opened.device) return found;
  const DiskFiles disk = walk_disk_files(*opened.device);
  if (disk.file_systems.empty()) return found;
  found.block_size = disk.file_systems[0].block_size;
  found.disk_bytes = opened.device->sectors() * 512;
  // Files without runs have no first block and are left out. Dividing the device offset gives the
  // file system's own block number only because the file system starts at the beginning of the
  // image.
  for (const FoundFile& f : disk.files)
    if (!f.runs.empty()) found.start[f.path] = f.runs[0].device_offset / found.block_size;
  return found;
}

// debugfs setting words of an ext4 inode's first extent: block[4] holds
// its length, block[5] its first block.
std::string extent_patch(const std::string& path, const std::string& field, std::uint64_t value) {
  // Returns a shell command, so several can be joined with `&&`. The debugfs request is quoted as
  // one argument, while `$IMG` is left for the shell that runs the command to expand.
  return "debugfs -w -R " + fixtures::shell_quoted("sif " + path + " " + field + " " + std::to_string(value)) +
         " \"$IMG\"";
}

// A file whose extent runs past the disk's last block: the listing and the
// report count what lies past the end as missing, the file comes back at
// its size with a hole there, and its one block on the disk is that block.
TEST(RecoverCommand, ARunPastTheDiskEndIsMissingThereAndNeverInvented) {
  if (!testing::running_as_root()) return testing::skip_or_fail("debugfs on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string past = testing::patterned_bytes(12288, 21);
  std::string why = fixtures::build_fs_image(FsKind::ext4, image, 8, {{"/past.bin", past}, {"/ok.txt", "ok\n"}},
                                             dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const FirstBlocks before = first_blocks(image);
  ASSERT_GT(before.block_size, 0u);
  // Blocks are counted from 0, so the last one is the number of blocks minus one.
  const std::uint64_t last_block = before.disk_bytes / before.block_size - 1;
  // Moves the start of the file's extent to the last block and leaves its length alone. The first
  // block of the file is then still on the disk and all the others lie past its end.
  why = fixtures::make_image(image, {extent_patch("/past.bin", "block[5]", last_block), {"debugfs"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  // All of the file but its first block. With blocks of 1024 bytes that would be 11,264 of the
  // 12,288 bytes.
  const std::uint64_t beyond = past.size() - before.block_size;

  const testing::Finished listed = testing::run_torvek(TORVEK_BINARY, {"files", image}, dir.path());
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("live\t12288\t" + std::to_string(beyond) + "\t/past.bin\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("live\t3\t0\t/ok.txt\n"), std::string::npos) << listed.out;

  const std::string out = dir.file("out");
  const testing::Finished run = recover({image, out}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string got = contents(out + "/past.bin");
  ASSERT_EQ(got.size(), past.size());
  // The right side runs to the end of the image, so the two are equal only if exactly one block
  // lies there. What comes back is that block's real content, not the bytes once written to the
  // file.
  EXPECT_EQ(got.substr(0, before.block_size), contents(image).substr(last_block * before.block_size));
  // The part past the end is filled with zeros, and the file keeps its full size.
  EXPECT_EQ(got.substr(before.block_size), std::string(beyond, '\0'));
  EXPECT_EQ(contents(out + "/ok.txt"), "ok\n");
  const std::string report = contents(out + "/torvek-recover.txt");
  EXPECT_NE(report.find("live\t12288\t" + std::to_string(beyond) + "\t/past.bin\tpast.bin\t" +
                        std::to_string(before.block_size) + "-12287\n"),
            std::string::npos)
      << report;
}

// Files whose extents were patched onto another's blocks: two small ones
// both come back with the blocks' real bytes; three that each claim most
// of the disk would hold more than it, and the one past that is left out.
TEST(RecoverCommand, BlocksSharedByFilesGiveEachTheirBytesUpToTheDiskSize) {
  if (!testing::running_as_root()) return testing::skip_or_fail("debugfs on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string one = testing::patterned_bytes(8192, 22);
  const std::string big = testing::patterned_bytes(3u << 20, 23);
  // The two copies start as one-byte files, which gives each an inode with an extent that can be
  // patched to point at the big file's blocks.
  std::string why = fixtures::build_fs_image(FsKind::ext4, image, 8,
                                             {{"/one.bin", one}, {"/two.bin", testing::patterned_bytes(8192, 24)},
                                              {"/big.bin", big}, {"/copy1.bin", "c"}, {"/copy2.bin", "c"}},
                                             dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const FirstBlocks b = first_blocks(image);
  ASSERT_GT(b.block_size, 0u);
  ASSERT_EQ(b.start.size(), 5u);
  std::string patch = extent_patch("/two.bin", "block[5]", b.start.at("/one.bin"));
  // Size, extent length and first block must all change together for a copy to claim the whole big
  // file. With blocks of 1024 bytes its 3 MB would make an extent of 3072 blocks.
  for (const std::string copy : {"/copy1.bin", "/copy2.bin"}) {
    patch += " && " + extent_patch(copy, "size", big.size());
    patch += " && " + extent_patch(copy, "block[4]", big.size() / b.block_size);
    patch += " && " + extent_patch(copy, "block[5]", b.start.at("/big.bin"));
  }
  why = fixtures::make_image(image, {patch, {"debugfs"}});
  if (!why.empty()) return testing::skip_or_fail(why);

  const testing::Finished listed = testing::run_torvek(TORVEK_BINARY, {"files", image}, dir.path());
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The listing applies no limit: all three big files appear at full size with nothing missing.
  // Only the recovery holds back what would exceed the disk.
  for (const char* line : {"live\t8192\t0\t/one.bin\n", "live\t8192\t0\t/two.bin\n", "live\t3145728\t0\t/big.bin\n",
                           "live\t3145728\t0\t/copy1.bin\n", "live\t3145728\t0\t/copy2.bin\n"})
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;

  const std::string out = dir.file("out");
  const testing::Finished run = recover({image, out}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> got = tree_of(out);
  // Copied out before the entry is erased, so that the sum below counts recovered files only.
  const std::string report = got["torvek-recover.txt"];
  got.erase("torvek-recover.txt");
  EXPECT_EQ(got["one.bin"], one);
  // The second file's extent now points at the first one's blocks, so its own pattern must not
  // come back.
  EXPECT_EQ(got["two.bin"], one);
  std::uint64_t written = 0;
  int bigs = 0;
  for (const auto& [name, bytes] : got) {
    written += bytes.size();
    if (bytes.size() == big.size()) {
      ++bigs;
      EXPECT_EQ(bytes, big) << name;
    }
  }
  // Two files of 3 MB fit on the 8 MB disk together with the small ones, and a third would make
  // more than 9 MB. Which of the three is left out is not fixed here.
  EXPECT_EQ(bigs, 2);
  EXPECT_LE(written, b.disk_bytes);
  EXPECT_NE(report.find("live files would hold more than the disk\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// On a terminal the progress goes to standard error on one line, wiped
// before the summary, which stands alone.
TEST(RecoverCommand, ShowsItsProgressOnATerminalAndLeavesOnlyTheSummary) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  if (!testing::running_as_root()) return testing::skip_or_fail("mtools on a file of root's");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  std::vector<ImageFile> written;
  for (int n = 0; n < 40; ++n) written.push_back({"/f" + std::to_string(n) + ".txt", testing::patterned_bytes(3000, n)});
  const std::string why = fixtures::build_fs_image(FsKind::fat16, image, 16, written, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const std::string go = dir.file("go");
  // The script waits for the file `go`, so the recording below is in place before the command
  // prints anything. The sleep at the end keeps the pane open while its screen is captured.
  fixtures::write_file(dir.file("run.sh"), "while [ ! -e " + fixtures::shell_quoted(go) + " ]; do sleep 0.01; done\n" +
                                               fixtures::shell_quoted(TORVEK_BINARY) + " recover " +
                                               fixtures::shell_quoted(image) + " " +
                                               fixtures::shell_quoted(dir.file("out")) + "; sleep 30\n");
  testing::TmuxSession pane("sh " + fixtures::shell_quoted(dir.file("run.sh")));
  const std::string recorded = dir.file("recorded");
  // The path is quoted twice because two shells read it: the first runs the tmux command, and the
  // second runs the `cat` that tmux starts for the pane's output.
  pane.tmux("pipe-pane -O -t t " + fixtures::shell_quoted("cat >" + fixtures::shell_quoted(recorded)));
  // Releases the waiting script, now that the recording has been requested.
  fixtures::write_file(go, "");
  ASSERT_TRUE(pane.wait_for_text("40 files whole")) << pane.capture_text();
  // The progress has been wiped from the screen by now, so it is looked for in the recorded
  // output, which keeps all that was sent to the terminal.
  EXPECT_NE(contents(recorded).find("recovering: 1 of 40 files"), std::string::npos) << contents(recorded);
  std::vector<std::string> shown;
  for (const std::string& l : pane.capture())
    if (!l.empty()) shown.push_back(l);
  // Only the note about the new directory and the summary may remain. A progress line that was not
  // wiped, or a leftover piece of one, would show up as extra text.
  EXPECT_EQ(shown, (std::vector<std::string>{"torvek: created the directory " + dir.file("out"),
                                             "40 files whole, 0 damaged, 0 bytes missing, 0 deleted recovered"}))
      << pane.capture_text();
}

}  // namespace
}  // namespace torvek
