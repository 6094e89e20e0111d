// The reads `torvek rescue` issues for each kind of damage, as the damaged
// disk's request log shows them: their order and their count. The real
// binary over a small simulated disk whose failures and slow reads take a
// few milliseconds.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/disk/damaged_disk_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using namespace std::chrono_literals;
using testing::DamagedDiskMount;
using testing::DiskArea;
using testing::DiskModel;
using testing::DiskRequest;
using testing::Micros;
using testing::RescueProcess;
using testing::TempDir;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t sector = 512;

DiskArea bad(std::uint64_t first, std::uint64_t sectors) { return {first, sectors, true, {}, {}}; }
DiskArea slow(std::uint64_t first, std::uint64_t sectors, Micros per_read, Micros per_mib) {
  return {first, sectors, false, per_read, per_mib};
}

DiskModel disk_of(std::uint64_t bytes, std::vector<DiskArea> areas) {
  DiskModel m;
  m.bytes = bytes;
  m.areas = std::move(areas);
  m.failure_wait = 1ms;
  m.per_request = 30us;
  m.per_mib = 2500us;
  return m;
}

std::string listed(const std::vector<DiskRequest>& log) {
  std::string out;
  for (const DiskRequest& r : log)
    out += std::to_string(r.offset / sector) + "+" + std::to_string(r.size / sector) + (r.failed ? "! " : " ");
  return out;
}

bool inside(const DiskRequest& r, std::uint64_t first, std::uint64_t sectors) {
  return r.offset < (first + sectors) * sector && first * sector < r.offset + r.size;
}

// How often each sector was read alone and failed.
std::map<std::uint64_t, int> lone_failures(const std::vector<DiskRequest>& log) {
  std::map<std::uint64_t, int> out;
  for (const DiskRequest& r : log)
    if (r.failed && r.size == sector) ++out[r.offset / sector];
  return out;
}

struct Rescued {
  RescueMap map;
  std::vector<DiskRequest> log;
};

// The rescue to its end over the mounted disk, from nothing, and the map
// it leaves.
Rescued rescue(DamagedDiskMount& disk, const TempDir& dir, std::vector<std::string> options) {
  std::filesystem::remove(dir.file("copy.img"));
  std::filesystem::remove(dir.file("copy.img.map"));
  disk.clear_requests();
  options.insert(options.end(), {disk.image_path(), dir.file("copy.img")});
  RescueProcess p(dir, options);
  EXPECT_EQ(p.status(), 0) << p.err_text();
  return {testing::read_map(dir.file("copy.img.map")), disk.requests()};
}

// GNU ddrescue over the same disk (-n, or its defaults), for the figures
// each kind of damage is held to.
Rescued ddrescue(DamagedDiskMount& disk, const TempDir& dir, bool scrape) {
  std::filesystem::remove(dir.file("theirs.img"));
  std::filesystem::remove(dir.file("theirs.map"));
  disk.clear_requests();
  const std::string command = std::string("ddrescue -q ") + (scrape ? "" : "-n ") + "'" + disk.image_path() + "' '" +
                              dir.file("theirs.img") + "' '" + dir.file("theirs.map") + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return {testing::read_map(dir.file("theirs.map")), disk.requests()};
}

bool ddrescue_installed() { return std::system("command -v ddrescue >/dev/null 2>&1") == 0; }

std::uint64_t failed_reads(const std::vector<DiskRequest>& log) {
  std::uint64_t n = 0;
  for (const DiskRequest& r : log) n += r.failed;
  return n;
}

std::uint64_t good_unread(const DiskModel& model, const RescueMap& map) {
  std::uint64_t unread = 0;
  for (const MapBlock& b : map.blocks)
    if (b.status != BlockStatus::finished)
      for (std::uint64_t s = b.block.pos / sector; s * sector < b.block.end(); ++s)
        unread += testing::bad_sector(model, s) ? 0 : sector;
  return unread;
}

TEST(RescueRequests, ScatteredBadSectorsEachFailAloneOnceAndAreTrimmedInSmallUnits) {
  std::vector<DiskArea> areas;
  for (std::uint64_t s = 1500; s < 32768; s += 2900) areas.push_back(bad(s, 1));
  DamagedDiskMount disk(disk_of(16 * mib, areas));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  for (const bool scrape : {false, true}) {
    SCOPED_TRACE(scrape ? "default" : "--no-scrape");
    const Rescued r = rescue(disk, dir, scrape ? std::vector<std::string>{} : std::vector<std::string>{"--no-scrape"});
    // Every bad sector bad, every good one held, either way: a lone bad
    // sector is trimmed from both sides.
    EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
    EXPECT_EQ(testing::bad_sectors_of(r.map).size(), areas.size());
    std::uint64_t failed = 0, singles = 0;
    for (const DiskRequest& q : r.log) failed += q.failed, singles += q.size == sector;
    // One failed large read and one failed read of the sector alone each.
    for (const auto& [s, n] : lone_failures(r.log)) EXPECT_EQ(n, 1) << "sector " << s;
    EXPECT_LE(failed, 2 * areas.size()) << listed(r.log);
    // The trim reads the small unit of a read near damage, not a whole
    // large read's: at most 128 sectors each.
    EXPECT_LE(singles, areas.size() * 130) << listed(r.log);
    if (HasFailure()) return;
  }
}

TEST(RescueRequests, ASlowHaloIsTrimmedInReadsInProportionToTheDamageNotToTheHalo) {
  // 60 bad sectors inside halos of 1 MiB each side whose reads succeed
  // after 3 ms each, whatever their size.
  constexpr std::uint64_t first = 16011, count = 60, halo = 2048;
  DamagedDiskMount disk(disk_of(16 * mib, {slow(first - halo, halo, 3ms, {}), bad(first, count),
                                          slow(first + count, halo, 3ms, {})}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  const Rescued r = rescue(disk, dir, {"--no-scrape"});
  EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
  std::uint64_t in_halo = 0, failed = 0;
  for (const DiskRequest& q : r.log) {
    failed += q.failed;
    in_halo += !q.failed && (inside(q, first - halo, halo) || inside(q, first + count, halo));
  }
  // The copy narrows its reads in the halo down to the small unit, so the
  // trim reads at most that unit at each edge; a halo read sector by
  // sector would be 4,096 reads.
  EXPECT_LE(in_halo, 2 * (128 + 16)) << listed(r.log);
  EXPECT_LE(failed, 12u) << listed(r.log);
}

TEST(RescueRequests, AWeakAreaIsReadAfterTheFastOnes) {
  // 8 MiB that read at 100 ms a MiB, on a disk that reads at 400 MB/s.
  constexpr std::uint64_t first = 80003, count = 16384;
  DamagedDiskMount disk(disk_of(128 * mib, {slow(first, count, {}, 100ms)}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  const Rescued r = rescue(disk, dir, {});
  EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
  // By the time nine tenths of the fast bytes are read, only what the
  // reads that found the weak area read of it (from each side, and where
  // skips landed): a moment's hold-up of this host may make a fast read
  // look slow and leave it for later, so not every fast read need come
  // first.
  const std::uint64_t fast_bytes = disk.model().bytes - count * sector;
  std::uint64_t fast_read = 0, weak_before = 0;
  std::vector<DiskRequest> weak_reads;
  for (const DiskRequest& q : r.log) {
    if (fast_read >= fast_bytes / 10 * 9) break;
    if (inside(q, first, count)) {
      weak_before += q.size;
      weak_reads.push_back(q);
    } else {
      fast_read += q.returned;
    }
  }
  EXPECT_LE(weak_before, count * sector / 4) << listed(weak_reads);
  for (const DiskRequest& q : r.log) EXPECT_FALSE(q.failed);
}

TEST(RescueRequests, ACrashIsCrossedInFewerFailedReadsThanDdrescuesAndOnlyItsEdgesAreTrimmed) {
  if (!ddrescue_installed()) return testing::skip_or_fail("ddrescue (gddrescue) is not installed");
  constexpr std::uint64_t first = 20001, count = 16384;  // 8 MiB
  DamagedDiskMount disk(disk_of(32 * mib, {bad(first, count)}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  {
    const Rescued r = rescue(disk, dir, {"--no-scrape"});
    const Rescued theirs = ddrescue(disk, dir, false);
    EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
    std::uint64_t alone_inside = 0;
    for (const DiskRequest& q : r.log) alone_inside += q.size == sector && inside(q, first + 1, count - 2);
    EXPECT_LT(failed_reads(r.log), failed_reads(theirs.log)) << listed(r.log);
    // The inside is not read sector by sector without scraping: at most a
    // sector where two failures met is read to tell one area from two.
    EXPECT_LE(alone_inside, 1u) << listed({r.log.end() - std::min<std::size_t>(r.log.size(), 60), r.log.end()});
  }
  {
    // Scraping the inside: single sectors at first, then reads that grow
    // while they keep failing.
    const Rescued r = rescue(disk, dir, {});
    EXPECT_LE(failed_reads(r.log), count / 64 + 100) << listed(r.log);
    EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
    EXPECT_EQ(bytes_of(r.map, BlockStatus::bad_sector), count * sector);
  }
}

// Stopped by SIGINT once `stop_now` says so of the requests served, then
// run again to the end: the saved map's phase and both runs' requests.
struct TwoRuns {
  RescuePhase stopped_in = RescuePhase::finished;
  std::set<std::uint64_t> bad_when_stopped;  // what the saved map had settled as bad
  std::vector<DiskRequest> second_log;
  RescueMap map;
  std::vector<DiskRequest> log;
};

TwoRuns stopped_and_resumed(DamagedDiskMount& disk, const TempDir& dir, std::vector<std::string> options,
                            const std::function<bool(const std::vector<DiskRequest>&)>& stop_now) {
  std::filesystem::remove(dir.file("copy.img"));
  std::filesystem::remove(dir.file("copy.img.map"));
  disk.clear_requests();
  options.insert(options.end(), {disk.image_path(), dir.file("copy.img")});
  TwoRuns out;
  {
    RescueProcess first(dir, options);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!stop_now(disk.requests()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    ::kill(first.pid(), SIGINT);
    EXPECT_EQ(first.status(), 128 + SIGINT) << first.err_text();
    const RescueMap saved = testing::read_map(dir.file("copy.img.map"));
    out.stopped_in = saved.phase;
    out.bad_when_stopped = testing::bad_sectors_of(saved);
  }
  const std::size_t first_run = disk.requests().size();
  RescueProcess second(dir, options);
  EXPECT_EQ(second.status(), 0) << second.err_text();
  out.map = testing::read_map(dir.file("copy.img.map"));
  out.log = disk.requests();
  out.second_log.assign(out.log.begin() + static_cast<std::ptrdiff_t>(first_run), out.log.end());
  return out;
}

// The second run's reads of sectors the first had settled as bad.
std::string settled_read_again(const TwoRuns& r) {
  std::string out;
  for (const DiskRequest& q : r.second_log)
    for (std::uint64_t s = q.offset / sector; s * sector < q.offset + q.size; ++s)
      if (r.bad_when_stopped.count(s)) {
        out += std::to_string(s) + " ";
        break;
      }
  return out;
}

TEST(RescueRequests, StoppedMidTrimTheResumeReadsNoBadSectorAloneAgain) {
  std::vector<DiskArea> areas;
  for (std::uint64_t s = 700; s < 32768; s += 1900) areas.push_back(bad(s, 1));
  DamagedDiskMount disk(disk_of(16 * mib, areas));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  // Stopped once the trim has found a few of the bad sectors.
  const TwoRuns r = stopped_and_resumed(disk, dir, {"--no-scrape"}, [](const std::vector<DiskRequest>& log) {
    return std::count_if(log.begin(), log.end(), [](const DiskRequest& q) { return q.failed && q.size == sector; }) >= 4;
  });
  EXPECT_EQ(r.stopped_in, RescuePhase::trimming);
  EXPECT_EQ(testing::bad_sectors_of(r.map).size(), areas.size());
  EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
  for (const auto& [s, n] : lone_failures(r.log)) EXPECT_EQ(n, 1) << "sector " << s;
  EXPECT_EQ(settled_read_again(r), "");
}

TEST(RescueRequests, StoppedMidScrapeTheResumeGoesOnWithTheInsideLeft) {
  constexpr std::uint64_t first = 9001, count = 4096;  // 2 MiB
  DamagedDiskMount disk(disk_of(16 * mib, {bad(first, count)}));
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  // The scrape fails sector after sector; stopped after a few of them.
  const TwoRuns r = stopped_and_resumed(disk, dir, {}, [](const std::vector<DiskRequest>& log) {
    return std::count_if(log.begin(), log.end(), [](const DiskRequest& q) { return q.failed && q.size == sector; }) >= 6;
  });
  EXPECT_EQ(r.stopped_in, RescuePhase::scraping);
  EXPECT_EQ(bytes_of(r.map, BlockStatus::bad_sector), count * sector);
  EXPECT_EQ(good_unread(disk.model(), r.map), 0u);
  EXPECT_FALSE(r.bad_when_stopped.empty());
  EXPECT_EQ(settled_read_again(r), "");
}

}  // namespace
}  // namespace torvek
