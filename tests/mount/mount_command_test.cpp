// torvek mount end to end: the real binary serving a partly rescued ext4
// whose source is a failing disk in user space (with a log of every read
// that reaches it), mounted read-only through a loop device as a person
// would; the files read back, the reads of the source counted, the record
// of what was asked for read by ddrescuelog and rescued with --domain;
// stop signals, refusals and the lock the mount shares with the rescue.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/stop_signals.h"
#include "platform/disk/map_text.h"
#include "platform/disk/source_identity.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/command_output.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using fixtures::write_file;
using testing::FailingImageMount;
using testing::TempDir;
using testing::TorvekProcess;

constexpr std::uint64_t block_bytes = 4096;
constexpr std::uint64_t sectors_per_block = block_bytes / 512;

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

struct File {
  std::string name;
  std::string bytes;
  std::vector<std::uint64_t> blocks;  // of 4 KiB, as debugfs lists them
};

// An ext4 of 16 MiB made by mkfs.ext4 from a folder of files of known
// bytes, and where each file lies.
struct Ext4Disk {
  TempDir dir;
  std::vector<File> files;
  std::string bytes;
  std::string why_not;

  Ext4Disk() {
    if (!testing::run_quietly("command -v mkfs.ext4 && command -v debugfs")) {
      why_not = "mkfs.ext4 and debugfs (e2fsprogs) are needed";
      return;
    }
    fs::create_directory(dir.file("files"));
    const std::size_t sizes[] = {5000, 20000, 70000, 9000, 140000, 33000, 4096, 260000, 12000, 50000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      File f{"f" + std::to_string(i) + ".bin", testing::disk_bytes(sizes[i], static_cast<unsigned>(i + 11)), {}};
      write_file(dir.file("files/" + f.name), f.bytes);
      files.push_back(std::move(f));
    }
    const std::string image = dir.file("disk.ext4");
    if (!testing::run_quietly("mkfs.ext4 -q -F -b 4096 -O ^has_journal -d " + in_quotes(dir.file("files")) + " " +
                              in_quotes(image) + " 16M")) {
      why_not = "mkfs.ext4 -d could not make the file system";
      return;
    }
    for (File& f : files) {
      std::istringstream listed(testing::command_output("debugfs -R 'blocks /" + f.name + "' " + in_quotes(image) +
                                                        " 2>/dev/null"));
      for (std::uint64_t b; listed >> b;) f.blocks.push_back(b);
      if (f.blocks.size() != (f.bytes.size() + block_bytes - 1) / block_bytes) why_not = "debugfs lists " + f.name + " wrong";
    }
    bytes = read_file(image);
  }

  const File& file(const std::string& name) const {
    for (const File& f : files)
      if (f.name == name) return f;
    throw std::runtime_error("no file " + name);
  }
  std::uint64_t first_sector(const std::string& name) const {
    const File& f = file(name);
    return *std::min_element(f.blocks.begin(), f.blocks.end()) * sectors_per_block;
  }
  std::uint64_t last_sector(const std::string& name) const {
    const File& f = file(name);
    return *std::max_element(f.blocks.begin(), f.blocks.end()) * sectors_per_block + sectors_per_block - 1;
  }
  // A sector inside the file, not at the start of its block.
  std::uint64_t sector_inside(const std::string& name) const {
    const File& f = file(name);
    return f.blocks[f.blocks.size() / 2] * sectors_per_block + 3;
  }
};

struct ReadBack {
  std::string bytes;
  int error = 0;
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", errno};
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      r.error = errno;
      break;
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return r;
}

// Waits for the served file to be there with its size.
bool wait_for_disk(const std::string& path, std::uint64_t size) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool is_mount_point(const std::string& path) {
  return testing::run_quietly("mountpoint -q " + in_quotes(path));
}

// `mount -o ro,loop FILE DIR`, as a person types it; unmounted (and the
// loop device let go) when it goes.
class LoopMount {
 public:
  explicit LoopMount(const std::string& file) : dir_(testing::fresh_directory("torvek-loop")) {
    mounted_ = testing::run_quietly("mount -t ext4 -o ro,loop " + in_quotes(file) + " " + in_quotes(dir_));
  }
  ~LoopMount() { unmount(); }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  void unmount() {
    if (mounted_) testing::run_quietly("umount " + in_quotes(dir_));
    mounted_ = false;
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  bool mounted() const { return mounted_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

std::map<std::uint64_t, int> sector_reads(const std::vector<FailingImageMount::Request>& requests, std::size_t from) {
  std::map<std::uint64_t, int> n;
  for (std::size_t i = from; i < requests.size(); ++i)
    for (std::uint64_t s = requests[i].offset / 512; s < (requests[i].offset + requests[i].size + 511) / 512; ++s) ++n[s];
  return n;
}

bool all_finished(const RescueMap& map, std::uint64_t pos, std::uint64_t size) {
  return !first_not_finished(map, pos, pos + size);
}

std::set<std::uint64_t> finished_sectors(const RescueMap& map) {
  std::set<std::uint64_t> out;
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::finished)
      for (std::uint64_t s = b.block.pos / 512; s < b.block.end() / 512; ++s) out.insert(s);
  return out;
}

std::string torvek_binary() { return TORVEK_BINARY; }

TEST(MountCommand, APartlyRescuedExt4ReadsThroughALoopDeviceAsItsFilesWereAndOnlyOnce) {
  if (!testing::running_as_root()) return testing::skip_or_fail("loop devices and FUSE need root");
  if (!testing::run_quietly("command -v ddrescuelog && command -v fusermount")) {
    return testing::skip_or_fail("ddrescuelog (gddrescue) and fusermount (fuse3) are needed");
  }
  const Ext4Disk ext4;
  if (!ext4.why_not.empty()) return testing::skip_or_fail(ext4.why_not);
  // The rescue held the file system's start and the files up to f5; one
  // bad sector in f2 among them, one in f7 that no rescue has tried.
  const std::uint64_t split = ext4.first_sector("f5.bin");
  ASSERT_LT(ext4.last_sector("f2.bin"), split);
  ASSERT_GT(ext4.first_sector("f7.bin"), split);
  const std::uint64_t bad_rescued = ext4.sector_inside("f2.bin"), bad_untried = ext4.sector_inside("f7.bin");
  FailingImageMount source(ext4.bytes, {bad_rescued, bad_untried});
  if (!source.mounted()) return testing::skip_or_fail(source.why_not());
  TempDir work;
  const std::string image = work.file("copy.img"), mapfile = image + ".map", accessed = image + ".accessed";
  ASSERT_EQ(testing::run_rescue(work, {"--last", std::to_string(split - 1), source.image_path(), image}), 0);
  const RescueMap rescued = testing::read_map(mapfile);
  ASSERT_EQ(testing::bad_sectors_of(rescued), (std::set<std::uint64_t>{bad_rescued}));
  const std::size_t before_mount = source.requests().size();

  fs::create_directory(work.file("m"));
  TorvekProcess mount(torvek_binary(), {"mount", "--on-demand", source.image_path(), image, work.file("m")}, work.path());
  const std::string disk = work.file("m/disk.img");
  ASSERT_TRUE(wait_for_disk(disk, ext4.bytes.size())) << mount.err();
  // The image's lock keeps a rescue and a second mount of it out, and both
  // say why.
  // So does MAPFILE's, for a rescue into another image with the same map
  // (from a plain copy of the disk: a FUSE source that names no file
  // could be read from any file a FUSE server holds, the mount's map
  // among them, and is refused for that first).
  write_file(work.file("plain.img"), ext4.bytes);
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"rescue", source.image_path(), image},
        std::vector<std::string>{"mount", source.image_path(), image, work.file("m")},
        std::vector<std::string>{"rescue", work.file("plain.img"), work.file("other.img"), mapfile}}) {
    const testing::Finished refused = testing::run_torvek(torvek_binary(), other, work.path());
    EXPECT_EQ(refused.status, 1) << other[0];
    EXPECT_NE(refused.err.find("a torvek rescue or torvek mount of it is running"), std::string::npos)
        << refused.err;
  }
  EXPECT_FALSE(fs::exists(work.file("other.img")));
  // Read-only to every caller.
  EXPECT_LT(::open(disk.c_str(), O_RDWR | O_CLOEXEC), 0);
  EXPECT_EQ(errno, EROFS);
  EXPECT_NE(::chmod(disk.c_str(), 0666), 0);

  {
    LoopMount loop(disk);
    ASSERT_TRUE(loop.mounted());
    for (const File& f : ext4.files) {
      const ReadBack got = read_back(loop.file(f.name));
      if (f.name == "f2.bin" || f.name == "f7.bin") {
        EXPECT_EQ(got.error, EIO) << f.name;
      } else {
        EXPECT_EQ(got.error, 0) << f.name;
        EXPECT_TRUE(got.bytes == f.bytes) << f.name << ": " << got.bytes.size() << " bytes";
      }
    }
  }
  // The program's own file-system readers on the served disk: the listing
  // has every file at its size; the recovery brings the good files back
  // whole, and its report names the two damaged ones, each with what the
  // mount could not serve.
  const testing::Finished listed = testing::run_torvek(torvek_binary(), {"files", disk}, work.path());
  EXPECT_EQ(listed.status, 0) << listed.err;
  const testing::Finished recovered =
      testing::run_torvek(torvek_binary(), {"recover", "--live", disk, work.file("out")}, work.path());
  EXPECT_NE(recovered.out.find("8 files whole, 2 damaged"), std::string::npos) << recovered.out << recovered.err;
  const std::string report = read_file(work.file("out/torvek-recover.txt"));
  for (const File& f : ext4.files) {
    const std::string size = std::to_string(f.bytes.size());
    EXPECT_NE(listed.out.find("live\t" + size + "\t0\t/" + f.name + "\n"), std::string::npos) << f.name;
    if (f.name == "f2.bin" || f.name == "f7.bin") {
      EXPECT_NE(report.find("live\t" + size + "\t"), std::string::npos) << f.name << " in: " << report;
      EXPECT_NE(report.find("/" + f.name + "\t" + f.name), std::string::npos) << f.name << " in: " << report;
    } else {
      EXPECT_EQ(report.find("/" + f.name + "\t"), std::string::npos) << f.name << " in: " << report;
      EXPECT_TRUE(read_file(work.file("out/" + f.name)) == f.bytes) << f.name;
    }
  }
  ASSERT_TRUE(testing::run_quietly("fusermount -u " + in_quotes(work.file("m"))));
  EXPECT_EQ(mount.status(), 0) << mount.err();
  EXPECT_NE(mount.out().find("asked for in all"), std::string::npos) << mount.out();
  EXPECT_FALSE(is_mount_point(work.file("m")));

  // Each sector of the source read once at most by the mount, and none
  // the rescue had settled.
  const std::vector<FailingImageMount::Request> requests = source.requests();
  ASSERT_GT(requests.size(), before_mount + 1);
  // Its first read is the check a rescue makes when it goes on from a
  // map: the source's first bytes against the checksum the map records.
  EXPECT_EQ(requests[before_mount].offset, 0u);
  EXPECT_EQ(requests[before_mount].size, identity_head_bytes);
  const std::size_t first_served = before_mount + 1;
  for (const auto& [sector, n] : sector_reads(requests, first_served)) {
    EXPECT_EQ(n, 1) << "sector " << sector;
    EXPECT_EQ(status_at(rescued, sector * 512), BlockStatus::non_tried) << "sector " << sector;
  }
  // The map holds what the mount read, in the image; the untried bad
  // sector failed with its read.
  const RescueMap after = testing::read_map(mapfile);
  EXPECT_TRUE(testing::finished_bytes_match(after, ext4.bytes, read_file(image)));
  EXPECT_NE(status_at(after, bad_untried * 512), BlockStatus::finished);
  EXPECT_NE(status_at(after, bad_untried * 512), BlockStatus::non_tried);
  // What was asked for covers every read of the source and every file.
  const RescueMap asked = testing::read_map(accessed);
  for (std::size_t i = first_served; i < requests.size(); ++i)
    EXPECT_TRUE(all_finished(asked, requests[i].offset, requests[i].size)) << requests[i].offset;
  for (const File& f : ext4.files)
    for (const std::uint64_t b : f.blocks) EXPECT_TRUE(all_finished(asked, b * block_bytes, block_bytes)) << f.name;
  // ddrescuelog reads it as a domain: the same sectors finished.
  const std::optional<std::string> by_ddrescuelog =
      testing::successful_output("ddrescuelog -b 512 -l+ " + in_quotes(accessed) + " 2>&1");
  ASSERT_TRUE(by_ddrescuelog);
  std::set<std::uint64_t> theirs;
  std::istringstream words(*by_ddrescuelog);
  for (std::uint64_t s; words >> s;) theirs.insert(s);
  EXPECT_EQ(theirs, finished_sectors(asked));

  // A rescue of that domain reads only in it, and settles the bad sector.
  const std::size_t before_domain = source.requests().size();
  ASSERT_EQ(testing::run_rescue(work, {"--domain", accessed, source.image_path(), image}), 0);
  const std::vector<FailingImageMount::Request> later = source.requests();
  ASSERT_GT(later.size(), before_domain + 1);
  // After the same check of the source's first bytes.
  EXPECT_EQ(later[before_domain].offset, 0u);
  EXPECT_EQ(later[before_domain].size, identity_head_bytes);
  for (std::size_t i = before_domain + 1; i < later.size(); ++i)
    EXPECT_TRUE(all_finished(asked, later[i].offset, later[i].size)) << later[i].offset << "+" << later[i].size;
  const RescueMap domain_done = testing::read_map(mapfile);
  EXPECT_EQ(testing::bad_sectors_of(domain_done), (std::set<std::uint64_t>{bad_rescued, bad_untried}));
  EXPECT_TRUE(testing::finished_bytes_match(domain_done, ext4.bytes, read_file(image)));
}

// Reads `size` bytes at `pos` of `path`: the bytes, or the errno.
ReadBack read_at(const std::string& path, std::uint64_t pos, std::size_t size) {
  ReadBack r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", errno};
  r.bytes.resize(size);
  const ssize_t n = ::pread(fd, r.bytes.data(), size, static_cast<off_t>(pos));
  if (n < 0) r.error = errno;
  r.bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  ::close(fd);
  return r;
}

TEST(MountCommand, WithoutOnDemandServesOnlyTheImageAndEachStopSignalSavesWhatWasAskedFor) {
  if (!testing::running_as_root() || ::access("/dev/fuse", R_OK | W_OK) != 0)
    return testing::skip_or_fail("a FUSE mount needs root and /dev/fuse");
  TempDir work;
  const std::string disk = testing::disk_bytes(1024 * 1024, 7);
  write_file(work.file("disk.img"), disk);
  const std::string image = work.file("copy.img");
  // A MAPFILE by a name of its own, given to both.
  const std::string mapfile = work.file("copy.map");
  ASSERT_EQ(testing::run_rescue(work, {"--last", "1023", work.file("disk.img"), image, mapfile}), 0);
  const std::string map_before = read_file(mapfile);
  fs::create_directory(work.file("m"));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    fs::remove(image + ".accessed");
    TorvekProcess mount(torvek_binary(), {"mount", work.file("disk.img"), image, mapfile, work.file("m")}, work.path());
    ASSERT_TRUE(wait_for_disk(work.file("m/disk.img"), disk.size())) << mount.err();
    const ReadBack held = read_at(work.file("m/disk.img"), 4096, 8192);
    EXPECT_EQ(held.error, 0);
    EXPECT_TRUE(held.bytes == disk.substr(4096, 8192));
    // Past what the rescue holds: an error, never zeros, and the source
    // left alone.
    EXPECT_EQ(read_at(work.file("m/disk.img"), 600 * 1024, 4096).error, EIO);
    ::kill(mount.pid(), sig);
    EXPECT_EQ(mount.status(), 128 + sig) << mount.err();
    EXPECT_NE(mount.err().find("stopped by " + signal_name(sig)), std::string::npos) << mount.err();
    EXPECT_FALSE(is_mount_point(work.file("m"))) << sig;
    const RescueMap asked = testing::read_map(image + ".accessed");
    EXPECT_TRUE(all_finished(asked, 4096, 8192)) << sig;
    EXPECT_TRUE(all_finished(asked, 600 * 1024, 4096)) << sig;
    EXPECT_EQ(read_file(mapfile), map_before) << sig;
  }
}

// Waits for `path` to parse as a map in which [pos, pos + size) is finished.
bool wait_for_finished(const std::string& path, std::uint64_t pos, std::uint64_t size) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    const MapParse parsed = parse_map_text(read_file(path));
    if (parsed.map && all_finished(*parsed.map, pos, size)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(MountCommand, WhatItReadsIsSavedWhileItRunsSoAKillLosesOnlySeconds) {
  if (!testing::running_as_root() || ::access("/dev/fuse", R_OK | W_OK) != 0)
    return testing::skip_or_fail("a FUSE mount needs root and /dev/fuse");
  TempDir work;
  const std::string disk = testing::disk_bytes(1024 * 1024, 8);
  write_file(work.file("disk.img"), disk);
  const std::string image = work.file("copy.img");
  fs::create_directory(work.file("m"));
  // No rescue yet: the mount makes the image and its map.
  TorvekProcess mount(torvek_binary(), {"mount", "--on-demand", work.file("disk.img"), image, work.file("m")},
                      work.path());
  ASSERT_TRUE(wait_for_disk(work.file("m/disk.img"), disk.size())) << mount.err();
  const ReadBack got = read_at(work.file("m/disk.img"), 256 * 1024, 64 * 1024);
  EXPECT_EQ(got.error, 0);
  EXPECT_TRUE(got.bytes == disk.substr(256 * 1024, 64 * 1024));
  // Nothing more is asked: the saves come all the same.
  EXPECT_TRUE(wait_for_finished(image + ".map", 256 * 1024, 64 * 1024));
  EXPECT_TRUE(wait_for_finished(image + ".accessed", 256 * 1024, 64 * 1024));
  ::kill(mount.pid(), SIGKILL);
  EXPECT_EQ(mount.status(), 128 + SIGKILL);
  testing::run_quietly("fusermount -u " + in_quotes(work.file("m")));
  const RescueMap saved = testing::read_map(image + ".map");
  EXPECT_EQ(bytes_of(saved, BlockStatus::finished), 64 * 1024u);
  EXPECT_TRUE(testing::finished_bytes_match(saved, disk, read_file(image)));
}

TEST(MountCommand, RefusesWhatItCannotServeOrWouldWriteOnTheSourcesDisk) {
  TempDir dir;
  write_file(dir.file("disk.img"), testing::disk_bytes(64 * 1024, 2));
  write_file(dir.file("old.img"), "an old image");
  write_file(dir.file("r.img"), std::string(64 * 1024, '\0'));
  write_file(dir.file("r.img.map"), "0 + 1\n0 0x10000 +\n");
  write_file(dir.file("r.img.accessed"), "this is no map\n");
  write_file(dir.file("plain"), "x");
  fs::create_directory(dir.file("m"));
  fs::create_directory(dir.file("q.img.accessed"));
  const std::string disk = dir.file("disk.img"), m = dir.file("m");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"NoMountPoint", {disk, dir.file("a.img")}, 2, "MOUNTPOINT"},
      {"TooManyNames", {disk, dir.file("a.img"), dir.file("a.map"), m, "more"}, 2, "MOUNTPOINT"},
      {"UnknownOption", {"--fast", disk, dir.file("a.img"), m}, 2, "'--fast'"},
      {"NoSource", {"--on-demand", dir.file("none.img"), dir.file("a.img"), m}, 2, "No such file"},
      {"MountPointMissing", {"--on-demand", disk, dir.file("a.img"), dir.file("none")}, 2, "No such file"},
      {"MountPointIsAFile", {"--on-demand", disk, dir.file("a.img"), dir.file("plain")}, 1, "not a folder"},
      {"NoImageWithoutOnDemand", {disk, dir.file("a.img"), m}, 1, "--on-demand"},
      {"ImageWithoutItsMap", {"--on-demand", disk, dir.file("old.img"), m}, 1, "give its map"},
      {"ImageIsTheSource", {"--on-demand", disk, disk, dir.file("a.map"), m}, 1, "it is the source"},
      {"AccessedThatIsNoMap", {disk, dir.file("r.img"), m}, 1, "no rescue map"},
      {"AccessedIsAFolder", {"--on-demand", disk, dir.file("q.img"), m}, 1, "not a regular file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "mount");
    const testing::Finished p = testing::run_torvek(torvek_binary(), args, dir.path());
    EXPECT_EQ(p.status, c.status) << c.name << ": " << p.err;
    EXPECT_NE(p.err.find(c.says), std::string::npos) << c.name << ": " << p.err;
    EXPECT_FALSE(is_mount_point(m)) << c.name;
  }
  EXPECT_EQ(read_file(dir.file("old.img")), "an old image");
  EXPECT_EQ(read_file(dir.file("r.img.accessed")), "this is no map\n");
  EXPECT_FALSE(fs::exists(dir.file("a.img")));
}

TEST(MountCommand, AMountPointOnTheDiskBeingReadIsRefused) {
  if (!testing::running_as_root()) return testing::skip_or_fail("loop devices need root");
  TempDir dir;
  const std::string fs_image = dir.file("fs.img");
  write_file(fs_image, std::string(8 * 1024 * 1024, '\0'));
  ASSERT_TRUE(testing::run_quietly("mkfs.ext4 -q -F " + in_quotes(fs_image)));
  testing::LoopDevice loop(fs_image, 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  testing::DeviceMount mounted(loop.device(), "ext4");
  if (!mounted.mounted()) return testing::skip_or_fail(mounted.why_not());
  fs::create_directory(mounted.path() + "/m");
  const testing::Finished p = testing::run_torvek(
      torvek_binary(), {"mount", "--on-demand", loop.device(), dir.file("r.img"), mounted.path() + "/m"}, dir.path());
  EXPECT_EQ(p.status, 1) << p.err;
  EXPECT_NE(p.err.find("on the disk being read"), std::string::npos) << p.err;
  EXPECT_FALSE(is_mount_point(mounted.path() + "/m"));
  EXPECT_FALSE(fs::exists(dir.file("r.img")));
}

}  // namespace
}  // namespace torvek
