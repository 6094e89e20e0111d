// torvek rescue where a careless or hostile setting would make it lose or
// mix data: the names it writes being device nodes, FIFOs or links, a map
// of another disk, a source that goes away, an image cut short, two
// rescues on one map, names with newlines, an output nobody reads, a
// folder swapped while it looks, the mounts that hide the disk being read.
// The real binary over real nodes, mounts and FUSE servers (root needed).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/disk/map_text.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/command_output.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using fixtures::write_file;
using testing::RescueProcess;
using testing::TempDir;

constexpr std::size_t mib = 1024 * 1024;
const std::string torvek_binary = TORVEK_BINARY;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

mode_t type_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A tmpfs that allows device nodes, for the nodes a test makes: none of
// them is the host's own.
class NodeFolder : public testing::FreshMount {
 public:
  NodeFolder() : FreshMount("tmpfs", "tmpfs", MS_NOSUID, "size=16m", "a tmpfs for device nodes") {}
  std::string file(const std::string& name) const { return path() + "/" + name; }
};

// A map name that is no regular file is refused before anything is read
// or written: the node, FIFO or link stays what it was, and no image is
// made. A FIFO is not waited on; a map larger than any map is not read
// whole into memory.
TEST(RescueTrust, AMapNameThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  if (!testing::running_as_root()) return testing::skip_or_fail("device nodes need root");
  NodeFolder nodes;
  if (!nodes.mounted()) return testing::skip_or_fail(nodes.why_not());
  TempDir dir;
  write_file(dir.file("disk.img"), testing::disk_bytes(256 * 1024, 11));
  write_file(dir.file("elsewhere"), "not a map");
  ASSERT_EQ(::mknod(nodes.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(nodes.file("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  // A loop device's node: a block device that need not be bound.
  ASSERT_EQ(::mknod(nodes.file("block").c_str(), S_IFBLK | 0660, makedev(7, 250)), 0);
  ASSERT_EQ(::mkfifo(nodes.file("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.file("elsewhere"), nodes.file("link"));
  fs::create_symlink("/dev/stdout", nodes.file("stdout"));
  write_file(dir.file("huge.map"), "");
  ASSERT_EQ(::truncate(dir.file("huge.map").c_str(), 300 * mib), 0);
  write_file(dir.file("huge.img"), "");
  const struct {
    const char* name;
    std::string map;
    const char* says;
  } cases[] = {
      {"CharacterDevice", nodes.file("null"), "it is a device"},
      {"EndlessDevice", nodes.file("zero"), "it is a device"},
      {"BlockDevice", nodes.file("block"), "it is a device"},
      {"Fifo", nodes.file("fifo"), "it is a FIFO"},
      {"LinkToAFile", nodes.file("link"), "it is a symbolic link"},
      {"LinkToStandardOutput", nodes.file("stdout"), "it is a symbolic link"},
  };
  for (const auto& c : cases) {
    const mode_t before = type_of(c.map);
    RescueProcess p(dir, {dir.file("disk.img"), dir.file("copy.img"), c.map});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(p.status(), 1) << c.name << ": " << p.err_text();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
    EXPECT_NE(p.err_text().find(c.says), std::string::npos) << c.name << ": " << p.err_text();
    EXPECT_EQ(type_of(c.map), before) << c.name;
    EXPECT_FALSE(fs::exists(dir.file("copy.img"))) << c.name;
  }
  EXPECT_EQ(read_file(dir.file("elsewhere")), "not a map");
  // The map of a disk is far smaller than this; the read stops at its bound.
  RescueProcess p(dir, {dir.file("disk.img"), dir.file("huge.img"), dir.file("huge.map")});
  EXPECT_EQ(p.status(), 1) << p.err_text();
  EXPECT_NE(p.err_text().find("larger than a map can be"), std::string::npos) << p.err_text();
}

// The dump reads a map by the same rule: a FIFO given as --map is refused
// at once, not waited on for ever.
TEST(RescueTrust, TheDumpRefusesAFifoAsItsMapWithoutWaiting) {
  TempDir dir;
  write_file(dir.file("disk.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {{"A.TXT", "text"}}));
  ASSERT_EQ(::mkfifo(dir.file("fifo.map").c_str(), 0600), 0);
  fs::create_directory(dir.file("out"));
  RescueProcess p(dir, {"--map", dir.file("fifo.map"), dir.file("disk.img"), dir.file("out")}, "dump");
  EXPECT_EQ(p.status(), 2) << p.err_text();
  EXPECT_NE(p.err_text().find("it is a FIFO"), std::string::npos) << p.err_text();
  EXPECT_TRUE(fs::is_empty(dir.file("out")));
}

// A map records its disk: going on from it with another disk of the same
// size is refused unless asked for, and ddrescuelog still reads the map.
TEST(RescueTrust, AMapIsNotGoneOnFromWithAnotherDiskUnlessForced) {
  TempDir dir;
  const std::string a = testing::disk_bytes(2 * mib, 21), b = testing::disk_bytes(2 * mib, 22);
  write_file(dir.file("a.img"), a);
  write_file(dir.file("b.img"), b);
  ASSERT_EQ(testing::run_rescue(dir, {"--last", "2047", dir.file("a.img"), dir.file("r.img")}), 0);
  RescueProcess other(dir, {dir.file("b.img"), dir.file("r.img")});
  EXPECT_EQ(other.status(), 1) << other.err_text();
  EXPECT_NE(other.err_text().find("is not of " + dir.file("b.img")), std::string::npos) << other.err_text();
  EXPECT_NE(other.err_text().find("--force-source"), std::string::npos) << other.err_text();
  // The map and image were left as they were: the same disk goes on.
  RescueProcess same(dir, {dir.file("a.img"), dir.file("r.img")});
  ASSERT_EQ(same.status(), 0) << same.err_text();
  EXPECT_TRUE(read_file(dir.file("r.img")) == a);
  if (std::system("command -v ddrescuelog >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("ddrescuelog -t " + quoted(dir.file("r.img.map")) + " >/dev/null 2>&1").c_str()), 0);
  }
  RescueProcess forced(dir, {"--force-source", dir.file("b.img"), dir.file("r.img")});
  EXPECT_EQ(forced.status(), 0) << forced.err_text();
}

// The disk behind a block device is told by its serial as well: a loop
// device over another image of the same size is another disk.
TEST(RescueTrust, ABlockDeviceWithOtherFirstBytesIsAnotherDisk) {
  TempDir dir;
  write_file(dir.file("a.img"), testing::disk_bytes(2 * mib, 23));
  write_file(dir.file("b.img"), testing::disk_bytes(2 * mib, 24));
  std::string first_device;
  {
    testing::LoopDevice loop(dir.file("a.img"), 512);
    if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
    first_device = loop.device();
    ASSERT_EQ(testing::run_rescue(dir, {"--last", "1023", loop.device(), dir.file("r.img")}), 0);
  }
  testing::LoopDevice loop(dir.file("b.img"), 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  RescueProcess p(dir, {loop.device(), dir.file("r.img")});
  EXPECT_EQ(p.status(), 1) << p.err_text();
  EXPECT_NE(p.err_text().find("first 65536 bytes"), std::string::npos) << p.err_text();
}

// The FUSE connection of the mount a file lives on, aborted as the kernel
// does when its server dies: reads fail with ENOTCONN from then on.
bool abort_connection_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // The kernel's FUSE control file system, where a system has not mounted it.
  testing::run_quietly("mountpoint -q /sys/fs/fuse/connections || mount -t fusectl fusectl /sys/fs/fuse/connections");
  std::ofstream abort("/sys/fs/fuse/connections/" + std::to_string(minor(st.st_dev)) + "/abort");
  abort << "1\n";
  return static_cast<bool>(abort.flush());
}

// A source whose server goes away stops the rescue with the map saved:
// nothing it could no longer read is marked bad or failed.
TEST(RescueTrust, ASourceThatGoesAwayStopsTheRescueWithNothingMarkedBad) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(16 * mib, 25);
  write_file(dir.file("disk.img"), disk);
  testing::ImageViewMount view(dir.file("disk.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  view.hang_reads(150ms);
  RescueProcess p(dir, {view.view_path(), dir.file("copy.img")});
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(abort_connection_of(view.view_path()));
  EXPECT_EQ(p.status(), 1) << p.err_text();
  EXPECT_NE(p.err_text().find("lost the source"), std::string::npos) << p.err_text();
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_NE(map.phase, RescuePhase::finished);
  EXPECT_GT(bytes_of(map, BlockStatus::finished), 0u);
  EXPECT_GT(bytes_of(map, BlockStatus::non_tried), 0u);
  for (const BlockStatus s : {BlockStatus::bad_sector, BlockStatus::non_trimmed, BlockStatus::non_scraped})
    EXPECT_EQ(bytes_of(map, s), 0u) << static_cast<char>(s);
  EXPECT_TRUE(testing::finished_bytes_match(map, disk, read_file(dir.file("copy.img"))));
}

// An image emptied or cut short under its map has lost bytes the map
// vouches for: it is refused, not grown back as a hole.
TEST(RescueTrust, AnImageShorterThanItsMapIsRefused) {
  TempDir dir;
  write_file(dir.file("disk.img"), testing::disk_bytes(1 * mib, 26));
  ASSERT_EQ(testing::run_rescue(dir, {dir.file("disk.img"), dir.file("copy.img")}), 0);
  const std::string map_before = read_file(dir.file("copy.img.map"));
  for (const off_t size : {off_t{0}, off_t{mib / 2}}) {
    ASSERT_EQ(::truncate(dir.file("copy.img").c_str(), size), 0);
    RescueProcess p(dir, {dir.file("disk.img"), dir.file("copy.img")});
    EXPECT_EQ(p.status(), 1) << size << ": " << p.err_text();
    EXPECT_NE(p.err_text().find("holds " + std::to_string(size) + " bytes"), std::string::npos) << p.err_text();
    EXPECT_EQ(fs::file_size(dir.file("copy.img")), static_cast<std::uintmax_t>(size));
    EXPECT_EQ(read_file(dir.file("copy.img.map")), map_before);
  }
}

// A rescue that runs for a while: a FUSE view whose reads at each whole
// megabyte wait.
struct SlowSource {
  TempDir dir;
  std::string bytes = testing::disk_bytes(16 * mib, 27);
  std::unique_ptr<testing::ImageViewMount> view;
  SlowSource() {
    write_file(dir.file("disk.img"), bytes);
    view = std::make_unique<testing::ImageViewMount>(dir.file("disk.img"));
    if (view->mounted()) view->hang_reads(200ms);
  }
};

// While one rescue runs, its map is not a second rescue's, its image is
// not another's source, and the dump does not read it.
TEST(RescueTrust, WhatARunningRescueWritesIsNotTakenByAnother) {
  SlowSource source;
  if (!source.view->mounted()) return testing::skip_or_fail(source.view->why_not());
  TempDir dir;
  RescueProcess first(dir, {source.view->view_path(), dir.file("one.img"), dir.file("shared.map")});
  std::this_thread::sleep_for(500ms);
  RescueProcess second(dir, {source.view->view_path(), dir.file("two.img"), dir.file("shared.map")});
  EXPECT_EQ(second.status(), 1) << second.err_text();
  EXPECT_NE(second.err_text().find("shared.map: a torvek rescue or torvek mount of it is running"), std::string::npos)
      << second.err_text();
  EXPECT_FALSE(fs::exists(dir.file("two.img")));
  RescueProcess copy(dir, {dir.file("one.img"), dir.file("three.img")});
  EXPECT_EQ(copy.status(), 1) << copy.err_text();
  EXPECT_NE(copy.err_text().find("a rescue is writing it"), std::string::npos) << copy.err_text();
  fs::create_directory(dir.file("out"));
  RescueProcess dump(dir, {dir.file("one.img"), dir.file("out")}, "dump");
  EXPECT_EQ(dump.status(), 1) << dump.err_text();
  EXPECT_NE(dump.err_text().find("a rescue is writing it"), std::string::npos) << dump.err_text();
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.status(), 128 + SIGTERM) << first.err_text();
  const RescueMap map = testing::read_map(dir.file("shared.map"));
  EXPECT_TRUE(testing::finished_bytes_match(map, source.bytes, read_file(dir.file("one.img"))));
}

// A newline in a name cannot split a line of the map: the map reads back,
// the rescue goes on from it, and ddrescuelog reads it.
TEST(RescueTrust, ANewlineInANameLeavesTheMapReadable) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(1 * mib, 28);
  write_file(dir.file("disk\nsource.img"), disk);
  const std::string image = dir.file("new\nline.img");
  ASSERT_EQ(testing::run_rescue(dir, {"--last", "999", dir.file("disk\nsource.img"), image}), 0);
  const std::string text = read_file(image + ".map");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0]))) << "a line no map has: " << line;
  }
  RescueProcess again(dir, {dir.file("disk\nsource.img"), image});
  ASSERT_EQ(again.status(), 0) << again.err_text();
  EXPECT_TRUE(read_file(image) == disk);
  if (std::system("command -v ddrescuelog >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("ddrescuelog -t " + quoted(image + ".map") + " >/dev/null 2>&1").c_str()), 0);
  }
}

// The status of `command` run by the shell, and what it wrote on
// standard error into `err`.
int shell_status(const std::string& command, const std::string& err) {
  const int raw = std::system((command + " 2>" + quoted(err)).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Standard output that cannot take the summary is a failure, told.
TEST(RescueTrust, AStandardOutputThatTakesNothingIsAFailure) {
  TempDir dir;
  write_file(dir.file("disk.img"), testing::disk_bytes(256 * 1024, 29));
  const std::string rescue = quoted(torvek_binary) + " rescue " + quoted(dir.file("disk.img")) + " ";
  const struct {
    const char* name;
    std::string redirect;
  } cases[] = {{"Full", " >/dev/full"}, {"Closed", " >&-"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string image = dir.file("copy" + std::to_string(++n) + ".img");
    EXPECT_EQ(shell_status(rescue + quoted(image) + c.redirect, dir.file("err")), 1) << c.name;
    EXPECT_NE(read_file(dir.file("err")).find("cannot write to standard output"), std::string::npos)
        << c.name << ": " << read_file(dir.file("err"));
    EXPECT_EQ(testing::read_map(image + ".map").phase, RescuePhase::finished) << c.name;
  }
}

// A folder flipped between a folder of its own and a link into the disk
// being read: the check and the file made look at one folder, so no image
// is ever made on that disk.
TEST(RescueTrust, AFolderSwappedWhileItIsCheckedRedirectsNothing) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a loop device and a mount need root");
  TempDir dir;
  write_file(dir.file("fs.img"), std::string(2 * mib, '\0'));
  if (!testing::run_quietly("mke2fs -q -F -t ext2 " + quoted(dir.file("fs.img"))))
    return testing::skip_or_fail("mke2fs could not make a file system");
  testing::LoopDevice loop(dir.file("fs.img"), 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  testing::DeviceMount mount(loop.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  fs::create_directory(mount.path() + "/inside");
  fs::create_directory(dir.file("flip"));
  fs::create_symlink(mount.path() + "/inside", dir.file("flop"));
  std::atomic<bool> done = false;
  std::thread flipper([&] {
    while (!done) ::renameat2(AT_FDCWD, dir.file("flip").c_str(), AT_FDCWD, dir.file("flop").c_str(), RENAME_EXCHANGE);
  });
  int made = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "r" + std::to_string(i) + ".img";
    RescueProcess p(dir, {loop.device(), dir.file("flip/" + name)});
    made += p.status() == 0;
  }
  done = true;
  flipper.join();
  std::vector<std::string> on_the_disk;
  for (const auto& e : fs::directory_iterator(mount.path() + "/inside")) on_the_disk.push_back(e.path().filename());
  EXPECT_TRUE(on_the_disk.empty()) << on_the_disk.size() << " files made on the disk being read, the first "
                                   << on_the_disk.front();
  EXPECT_GT(made, 0) << "no rescue ran at all: the race was never run";
}

// Temporary files a killed save left are removed by the next run on the
// same map; a person's own files beside the map stay.
TEST(RescueTrust, TheTemporaryFilesOfAKilledSaveAreRemovedByTheNextRun) {
  TempDir dir;
  write_file(dir.file("disk.img"), testing::disk_bytes(256 * 1024, 30));
  write_file(dir.file("copy.img.map.torvek-k1ll3d00"), std::string(100000, '#'));
  write_file(dir.file("copy.img.map.backup"), "a person's copy");
  write_file(dir.file("copy.img.map.torvek-short"), "not one of ours");
  ASSERT_EQ(testing::run_rescue(dir, {dir.file("disk.img"), dir.file("copy.img")}), 0);
  EXPECT_FALSE(fs::exists(dir.file("copy.img.map.torvek-k1ll3d00")));
  EXPECT_EQ(read_file(dir.file("copy.img.map.backup")), "a person's copy");
  EXPECT_TRUE(fs::exists(dir.file("copy.img.map.torvek-short")));
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name.find(".torvek-") == std::string::npos || name == "copy.img.map.torvek-short")
        << "a temporary file stayed behind: " << name;
  }
}

class RescueOnTheReadDisk : public ::testing::TestWithParam<testing::SceneKind> {};

// Every layout in which writing the image would change the disk being
// read is refused, however the disk is mounted.
TEST_P(RescueOnTheReadDisk, IsRefusedAndChangesNothing) {
  const testing::Scene scene(GetParam());
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  std::vector<testing::FileState> before;
  for (const std::string& w : scene.watched()) before.push_back(testing::state_of(w));
  TempDir dir;
  RescueProcess p(dir, {scene.source(), scene.target() + "/r.img", dir.file("r.map")});
  EXPECT_EQ(p.status(), 1) << p.err_text();
  EXPECT_NE(p.err_text().find("it is on the disk being read"), std::string::npos) << p.err_text();
  EXPECT_FALSE(fs::exists(scene.target() + "/r.img"));
  ::sync();
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(testing::state_of(scene.watched()[i]), before[i]) << scene.watched()[i];
}

INSTANTIATE_TEST_SUITE_P(Mounts, RescueOnTheReadDisk,
                         ::testing::ValuesIn(testing::every_scene),
                         [](const auto& info) { return testing::scene_name(info.param); });

}  // namespace
}  // namespace torvek
