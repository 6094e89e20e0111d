// The order of a rescue over a disk that holds a file system, as the
// simulated failing disk's request log shows it: the walk's metadata
// first, then the space in use, then deleted files still in free space,
// then the rest; a stop and a resume in a goal; metadata that cannot be
// read; a map GNU ddrescue began; and the damaged files named as
// `torvek files --map` finds them on the copy.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/disk_files.h"
#include "platform/disk/open_device.h"
#include "tests/disk/damaged_disk_fuse.h"
#include "tests/fixtures/fs_images.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using namespace std::chrono_literals;
using fixtures::FsKind;
using testing::DamagedDiskMount;
using testing::DiskArea;
using testing::DiskModel;
using testing::DiskRequest;
using testing::RescueProcess;
using testing::TempDir;

constexpr std::uint64_t sector = 512;
constexpr unsigned disk_mib = 64;

std::string random_bytes(std::size_t n, unsigned seed) { return testing::disk_bytes(n, seed); }

// A filler written first and deleted, so the live files lie past free
// space that a plain copy would read before them; a deleted file among
// them whose clusters nothing took again.
std::vector<fixtures::ImageFile> spread_files() {
  return {{"/filler.bin", random_bytes(12 * 1024 * 1024, 1), true},
          {"/docs/letter.txt", random_bytes(300 * 1024, 2)},
          {"/docs/photo.jpg", random_bytes(2 * 1024 * 1024, 3)},
          {"/gone.doc", random_bytes(200 * 1024, 4), true},
          {"/music/song.ogg", random_bytes(1500 * 1024, 5)}};
}

struct Truth {
  DiskFiles disk;
  std::vector<ByteRange> used;     // allocated, and the live files' bytes
  std::vector<ByteRange> deleted;  // the deleted files' bytes outside `used`
};

Truth truth_of(const std::string& image) {
  DeviceOpen opened = open_sector_device(image, DriveKind::image, {});
  Truth t;
  t.disk = walk_disk_files(*opened.device, {.allocation = true});
  for (const FileSystemFound& fs : t.disk.file_systems) t.used.insert(t.used.end(), fs.allocated.begin(), fs.allocated.end());
  for (const FoundFile& f : t.disk.files)
    for (const FileRun& r : f.runs)
      if (r.kind == RunKind::stored && r.length > 0)
        (f.state == FileState::live ? t.used : t.deleted).push_back({r.device_offset, r.device_offset + r.length});
  return t;
}

bool touches(const DiskRequest& q, const std::vector<ByteRange>& ranges) {
  for (const ByteRange& r : ranges)
    if (q.offset < r.end && r.begin < q.offset + q.size) return true;
  return false;
}

// Bytes of the request that no range holds.
std::uint64_t outside(const DiskRequest& q, const std::vector<ByteRange>& ranges) {
  std::uint64_t in = 0;
  for (const ByteRange& r : ranges) {
    const std::uint64_t b = std::max(q.offset, r.begin), e = std::min(q.offset + q.size, r.end);
    if (b < e) in += e - b;
  }
  return q.size > in ? q.size - in : 0;  // ranges may overlap: never below 0
}

bool live_data(const Truth& t, const DiskRequest& q) {
  for (const FoundFile& f : t.disk.files)
    if (f.state == FileState::live)
      for (const FileRun& r : f.runs)
        if (r.kind == RunKind::stored && q.offset < r.device_offset + r.length && r.device_offset < q.offset + q.size)
          return true;
  return false;
}

DiskModel model_of(const std::string& content, std::vector<DiskArea> areas) {
  DiskModel m;
  m.bytes = std::uint64_t{disk_mib} * 1024 * 1024;
  m.areas = std::move(areas);
  m.failure_wait = 1ms;
  m.per_request = 20us;
  m.per_mib = 1000us;
  m.content = content;
  return m;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `torvek files --map MAP IMAGE` that miss bytes, with the
// listing's header line.
std::string damaged_by_listing(const TempDir& dir, const std::string& image, const std::string& map) {
  RescueProcess p(dir, {"--map", map, image}, "files");
  EXPECT_EQ(p.status(), 0) << p.err_text();
  std::istringstream lines(p.out_text());
  std::string out, line;
  while (std::getline(lines, line)) {
    if (line.rfind("# STATE", 0) == 0) out += line + '\n';
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (line.substr(b + 1, c - b - 1) != "0") out += line + '\n';
  }
  return out;
}

class RescueOrder : public ::testing::TestWithParam<FsKind> {
 protected:
  void SetUp() override {
    image_ = dir_.file("source.img");
    std::filesystem::create_directory(dir_.file("stage"));
    const std::string why = fixtures::build_fs_image(GetParam(), image_, disk_mib, spread_files(), dir_.file("stage"));
    if (!why.empty()) return testing::skip_or_fail(why);
    truth_ = truth_of(image_);
    ASSERT_EQ(truth_.disk.file_systems.size(), 1u);
  }
  TempDir dir_;
  std::string image_;
  Truth truth_;
};

// What the order is checked by: the last read of a live file's bytes comes
// before all but the walk's reads round the metadata (64 KiB windows, a few
// of them) of free space, deleted files' free sectors among it, and the
// deleted files' free sectors are read before the rest of the disk.
constexpr std::uint64_t walk_spill = 2 * 1024 * 1024;

void expect_goal_order(const Truth& t, const std::vector<DiskRequest>& log) {
  ASSERT_FALSE(log.empty());
  std::size_t last_live = 0, last_deleted = 0, last_rest = 0;
  std::vector<ByteRange> held = t.used;
  held.insert(held.end(), t.deleted.begin(), t.deleted.end());
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (live_data(t, log[i])) last_live = i;
    if (!touches(log[i], t.used) && touches(log[i], t.deleted)) last_deleted = i;
    if (!touches(log[i], held)) last_rest = i;
  }
  std::uint64_t free_before = 0, deleted_after = 0, deleted_all = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const std::uint64_t deleted_only = outside(log[i], t.used) - outside(log[i], held);
    if (i < last_live) free_before += outside(log[i], t.used);
    if (i > last_live) deleted_after += deleted_only;
    deleted_all += deleted_only;
  }
  EXPECT_LE(free_before, walk_spill);
  EXPECT_GE(deleted_after + walk_spill, deleted_all);
  EXPECT_LT(last_deleted, last_rest);
}

TEST_P(RescueOrder, EachGoalIsReadInTurnAndTheCopyIsWhole) {
  DamagedDiskMount disk(model_of(image_, {}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  RescueProcess p(dir_, {disk.image_path(), dir_.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const std::vector<DiskRequest> log = disk.requests();
  EXPECT_EQ(log.front().offset, 0u);
  expect_goal_order(truth_, log);
  EXPECT_EQ(read_text(dir_.file("copy.img")), read_text(image_));
  EXPECT_NE(p.err_text().find("0 files not whole"), std::string::npos) << p.err_text();
}

TEST_P(RescueOrder, UsedOnlyStopsOnceTheSpaceInUseIsHeld) {
  DamagedDiskMount disk(model_of(image_, {}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  RescueProcess p(dir_, {"--used-only", disk.image_path(), dir_.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const RescueMap map = testing::read_map(dir_.file("copy.img.map"));
  std::uint64_t finished = 0;
  for (const MapBlock& b : map.blocks) finished += b.status == BlockStatus::finished ? b.block.size : 0;
  for (const ByteRange& r : truth_.used) EXPECT_FALSE(first_not_finished(map, r.begin, r.end)) << r.begin;
  // The free space (the deleted filler's 12 MiB among it) is left.
  EXPECT_LT(finished, std::uint64_t{disk_mib} * 1024 * 1024 - 10 * 1024 * 1024);
  EXPECT_TRUE(testing::finished_bytes_match(map, read_text(image_), read_text(dir_.file("copy.img"))));
}

TEST_P(RescueOrder, AStopInTheUsedSpaceGoesOnInTheSameOrder) {
  // The disk slow enough that the stop lands among the files' reads.
  DiskModel m = model_of(image_, {});
  m.per_mib = 40ms;
  DamagedDiskMount disk(m);
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  {
    RescueProcess p(dir_, {disk.image_path(), dir_.file("copy.img")});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool in_files = false;
    // Well into the files' reads, past what the walk's reads round the
    // metadata took of them.
    while (!in_files && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      std::uint64_t of_files = 0;
      for (const DiskRequest& q : disk.requests()) of_files += live_data(truth_, q) ? q.size : 0;
      in_files = of_files > 2 * 1024 * 1024;
    }
    ASSERT_TRUE(in_files);
    ::kill(p.pid(), SIGINT);
    EXPECT_EQ(p.status(), 128 + 2 + 0) << p.err_text();
    // Named at the stop: the files not yet whole.
    EXPECT_NE(p.err_text().find("not whole"), std::string::npos) << p.err_text() << testing::read_map(dir_.file("copy.img.map")).current_pos;
    EXPECT_EQ(read_text(dir_.file("copy.img.damaged")),
              damaged_by_listing(dir_, dir_.file("copy.img"), dir_.file("copy.img.map")));
  }
  const RescueMap stopped = testing::read_map(dir_.file("copy.img.map"));
  ASSERT_NE(stopped.phase, RescuePhase::finished);
  disk.clear_requests();
  RescueProcess again(dir_, {disk.image_path(), dir_.file("copy.img")});
  ASSERT_EQ(again.status(), 0) << again.err_text();
  const std::vector<DiskRequest> log = disk.requests();
  // Nothing the first run held is read again, and what is left goes in the
  // goals' order.
  std::uint64_t again_bytes = 0;
  for (const DiskRequest& q : log) again_bytes += bytes_of(stopped, BlockStatus::finished, q.offset, q.offset + q.size);
  // Only the first 64 KiB, read again to tell the source is the same disk.
  EXPECT_LE(again_bytes, 64u * 1024);
  expect_goal_order(truth_, log);
  EXPECT_EQ(read_text(dir_.file("copy.img")), read_text(image_));
}

TEST_P(RescueOrder, TheDamagedFilesAreTheOnesOnBadSectorsWithTheirMissingBytes) {
  // Bad sectors in the middle of two live files and of the deleted one.
  std::vector<DiskArea> areas;
  std::map<std::string, std::uint64_t> lost;  // path: bytes truly lost
  for (const FoundFile& f : truth_.disk.files) {
    // FAT writes over a deleted name's first letter: the deleted one by its size.
    if (f.path != "/docs/photo.jpg" && f.path != "/music/song.ogg" && f.size != 200 * 1024) continue;
    const FileRun& r = f.runs.front();
    const std::uint64_t first = (r.device_offset + r.length / 2) / sector;
    areas.push_back({first, 8, true, {}, {}});
  }
  std::sort(areas.begin(), areas.end(), [](const DiskArea& a, const DiskArea& b) { return a.first < b.first; });
  // The truth, sector by sector from the runs: no sweep.
  for (const FoundFile& f : truth_.disk.files)
    for (const FileRun& r : f.runs)
      if (r.kind == RunKind::stored)
        for (std::uint64_t at = 0; at < r.length && r.file_offset + at < f.size; at += sector)
          for (const DiskArea& a : areas)
            if ((r.device_offset + at) / sector >= a.first && (r.device_offset + at) / sector < a.end())
              lost[f.path] += std::min(sector, f.size - (r.file_offset + at));
  ASSERT_EQ(lost.size(), 3u);
  DamagedDiskMount disk(model_of(image_, areas));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  RescueProcess p(dir_, {disk.image_path(), dir_.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  EXPECT_NE(p.err_text().find("3 files not whole"), std::string::npos) << p.err_text();
  const std::string damaged = read_text(dir_.file("copy.img.damaged"));
  std::string expected = "# STATE\tSIZE\tMISSING\tPATH\n";
  for (const FoundFile& f : truth_.disk.files)
    if (lost.count(f.path))
      expected += std::string(f.state == FileState::live ? "live" : "deleted") + '\t' + std::to_string(f.size) + '\t' +
                  std::to_string(lost[f.path]) + '\t' + f.path + '\n';
  EXPECT_EQ(damaged, expected);
  EXPECT_EQ(damaged, damaged_by_listing(dir_, dir_.file("copy.img"), dir_.file("copy.img.map")));
}

TEST_P(RescueOrder, AMapGnuDdrescueBeganGoesOnInTheGoalsOrder) {
  if (std::system("command -v ddrescue >/dev/null 2>&1") != 0)
    return testing::skip_or_fail("ddrescue (gddrescue) is not installed");
  DamagedDiskMount disk(model_of(image_, {}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  // ddrescue's first 4 MiB: the metadata at the start held, the rest not tried.
  const std::string command = "ddrescue -q -n -s 4MiB '" + disk.image_path() + "' '" + dir_.file("copy.img") + "' '" +
                              dir_.file("copy.img.map") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  disk.clear_requests();
  RescueProcess p(dir_, {disk.image_path(), dir_.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const std::vector<DiskRequest> log = disk.requests();
  for (const DiskRequest& q : log) EXPECT_GE(q.offset + q.size, 4u * 1024 * 1024) << q.offset;
  expect_goal_order(truth_, log);
  EXPECT_EQ(read_text(dir_.file("copy.img")), read_text(image_));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RescueOrder, ::testing::Values(FsKind::fat32, FsKind::ext4),
                         [](const auto& info) { return std::string(fixtures::fs_kind_name(info.param)); });

TEST(RescueOrderPlain, MetadataThatCannotBeReadIsSaidAndTheRescueGoesOnInPlainOrder) {
  TempDir dir;
  const std::string image = dir.file("source.img");
  std::filesystem::create_directory(dir.file("stage"));
  const std::string why = fixtures::build_fs_image(FsKind::fat32, image, disk_mib, spread_files(), dir.file("stage"));
  if (!why.empty()) return testing::skip_or_fail(why);
  // The boot sector, its backup and the FATs bad.
  DamagedDiskMount disk(model_of(image, {{0, 16384, true, {}, {}}}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  RescueProcess p(dir, {"--no-scrape", disk.image_path(), dir.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  EXPECT_NE(p.err_text().find("metadata cannot be read; the rescue goes on in plain order"), std::string::npos)
      << p.err_text();
  EXPECT_FALSE(std::filesystem::exists(dir.file("copy.img.damaged")));
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_FALSE(first_not_finished(map, 16384 * sector, std::uint64_t{disk_mib} * 1024 * 1024));
  // Plain order: the free space before the files (the deleted filler's)
  // is read before the last of them, as no goal would have it.
  const Truth t = truth_of(image);
  std::size_t last_live = 0;
  const std::vector<DiskRequest> log = disk.requests();
  for (std::size_t i = 0; i < log.size(); ++i)
    if (live_data(t, log[i])) last_live = i;
  std::uint64_t free_before = 0;
  for (std::size_t i = 0; i < last_live; ++i) free_before += outside(log[i], t.used);
  EXPECT_GT(free_before, walk_spill);
}

}  // namespace
}  // namespace torvek
