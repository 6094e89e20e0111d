// torvek rescue end to end: the real binary over image files and over a
// FUSE image whose damaged sectors take their time to fail; the image and
// the map it leaves, read back against the disk; refusals; ddrescuelog
// reading our map.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/disk/map_text.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/failing_fuse.h"
#include "tests/disk/stalling_fuse.h"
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
using testing::command_output;
using testing::FailingImageMount;
using testing::RescueProcess;
using testing::TempDir;

constexpr std::size_t mib = 1024 * 1024;

// ddrescuelog's word for a status's size in a map ("rescued: 3000 kB"),
// as its own figure with the unit: compared only with another of its own.
std::string ddrescuelog_says(const std::string& map, const std::string& what) {
  const std::string text = command_output("ddrescuelog -t '" + map + "' 2>&1");
  const std::size_t at = text.find(what + ":");
  if (at == std::string::npos) return "(no " + what + " line in: " + text + ")";
  const std::size_t end = text.find(",", at);
  return text.substr(at, end - at);
}

bool ddrescue_installed() { return std::system("command -v ddrescuelog >/dev/null 2>&1") == 0; }

TEST(RescueCommand, AHealthyImageIsCopiedWholeAndItsMapSaysSo) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(3 * mib + 700, 1);  // a short last sector
  write_file(dir.file("disk.img"), disk);
  RescueProcess p(dir, {dir.file("disk.img"), dir.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  EXPECT_TRUE(read_file(dir.file("copy.img")) == disk);
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_EQ(map.blocks, (std::vector<MapBlock>{{{0, disk.size()}, BlockStatus::finished}}));
  EXPECT_EQ(map.phase, RescuePhase::finished);
  EXPECT_EQ(p.out_text(), "rescued 3,146,428 of 3,146,428 bytes, 0 bad areas (0 bytes)\n");
}

TEST(RescueCommand, RefusesWhatWouldLoseDataOrCannotBeDone) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(64 * 1024, 2);
  write_file(dir.file("disk.img"), disk);
  write_file(dir.file("old.img"), "an old image");
  write_file(dir.file("other.img"), "x");
  write_file(dir.file("other.img.map"), "0 + 1\n0 0x200 +\n");  // of a disk of 512 bytes
  write_file(dir.file("junk.img"), "");
  write_file(dir.file("junk.map"), "0 ? 1\n0 100 +\n50 10 -\n");
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(dir.file("elsewhere.img"), dir.file("link.img"));
  write_file(dir.file("fresh.map"), "0 + 1\n0 0x10000 +\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"NoImage", {dir.file("disk.img")}, 2, "a SOURCE, an IMAGE"},
      {"UnknownOption", {"--fast", dir.file("disk.img"), dir.file("a.img")}, 2, "'--fast'"},
      {"RetriesNoNumber", {"--retries", "x", dir.file("disk.img"), dir.file("a.img")}, 2, "a number of passes"},
      {"FirstAboveLast", {"--first", "9", "--last", "3", dir.file("disk.img"), dir.file("a.img")}, 2, "above"},
      {"FirstPastTheEnd", {"--first", "128", dir.file("disk.img"), dir.file("a.img")}, 2, "past the end"},
      {"NoSource", {dir.file("none.img"), dir.file("a.img")}, 2, "No such file"},
      {"NoImageFolder", {dir.file("disk.img"), dir.file("none/a.img")}, 2, "No such file"},
      {"SourceIsAFolder", {dir.file("folder"), dir.file("a.img")}, 1, "directory"},
      {"ImageIsTheSource", {dir.file("disk.img"), dir.file("disk.img"), dir.file("a.map")}, 1, "it is the source"},
      {"MapIsTheSource", {dir.file("disk.img"), dir.file("a.img"), dir.file("disk.img")}, 1, "it is the source"},
      {"ImageIsAFolder", {dir.file("disk.img"), dir.file("folder"), dir.file("f.map")}, 1, "not a regular file"},
      {"ImageIsALink", {dir.file("disk.img"), dir.file("link.img"), dir.file("l.map")}, 1, "symbolic link"},
      {"ImageWithoutItsMap", {dir.file("disk.img"), dir.file("old.img")}, 1, "give its map"},
      {"MapOfAnotherDisk", {dir.file("disk.img"), dir.file("other.img")}, 1, "another disk"},
      {"MapThatIsNoMap", {dir.file("disk.img"), dir.file("junk.img"), dir.file("junk.map")}, 1, "line 3"},
      {"MapWithoutItsImage", {dir.file("disk.img"), dir.file("gone.img"), dir.file("fresh.map")}, 1, "not there"},
      {"ImageIsItsMap", {dir.file("disk.img"), dir.file("a.img"), dir.file("a.img")}, 2, "one file"},
      {"NoDomain", {"--domain", dir.file("none.map"), dir.file("disk.img"), dir.file("a.img")}, 2, "No such file"},
      {"DomainThatIsNoMap", {"--domain", dir.file("junk.map"), dir.file("disk.img"), dir.file("a.img")}, 1, "line 3"},
      {"DomainIsAFolder", {"--domain", dir.file("folder"), dir.file("disk.img"), dir.file("a.img")}, 1, "not a regular"},
      {"DomainNoName", {dir.file("disk.img"), dir.file("a.img"), "--domain"}, 2, "--domain"},
  };
  for (const auto& c : cases) {
    RescueProcess p(dir, c.args);
    EXPECT_EQ(p.status(), c.status) << c.name << ": " << p.err_text();
    EXPECT_NE(p.err_text().find(c.says), std::string::npos) << c.name << ": " << p.err_text();
    EXPECT_TRUE(p.out_text().empty()) << c.name;
  }
  EXPECT_EQ(read_file(dir.file("disk.img")), disk);
  EXPECT_EQ(read_file(dir.file("old.img")), "an old image");
  EXPECT_EQ(read_file(dir.file("junk.map")), "0 ? 1\n0 100 +\n50 10 -\n");
  EXPECT_FALSE(fs::exists(dir.file("a.img")));
  EXPECT_FALSE(fs::exists(dir.file("gone.img")));
  EXPECT_FALSE(fs::exists(dir.file("elsewhere.img")));
}

TEST(RescueCommand, AMapWrittenByHandIsObeyed) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(256 * 1024, 3);
  write_file(dir.file("disk.img"), disk);
  // The first 64 KiB are in the image already (here: other bytes, so that
  // a read of them would show); the next 4 KiB failed once and are not
  // trimmed; the rest was never tried.
  std::string image(256 * 1024, '\0');
  image.replace(0, 64 * 1024, std::string(64 * 1024, 'K'));
  write_file(dir.file("copy.img"), image);
  write_file(dir.file("copy.map"),
             "# current_pos  current_status  current_pass\n"
             "0x10000     *               1\n"
             "#      pos        size  status\n"
             "0x00000000  0x00010000  +\n"
             "0x00010000  0x00001000  *\n"
             "0x00011000  0x0002F000  ?\n");
  ASSERT_EQ(testing::run_rescue(dir, {dir.file("disk.img"), dir.file("copy.img"), dir.file("copy.map")}), 0);
  const std::string after = read_file(dir.file("copy.img"));
  EXPECT_EQ(after.substr(0, 64 * 1024), std::string(64 * 1024, 'K'));
  EXPECT_TRUE(after.compare(64 * 1024, std::string::npos, disk, 64 * 1024) == 0);
  EXPECT_EQ(testing::read_map(dir.file("copy.map")).blocks,
            (std::vector<MapBlock>{{{0, 256 * 1024}, BlockStatus::finished}}));
}

TEST(RescueCommand, AMapThatCannotBeWrittenIsFoundBeforeAnyReadAndLeavesNoImage) {
  if (::geteuid() == 0) {
    // Root writes into any folder: a read-only mount stands in.
    testing::TmpfsMount ro("size=64k", true);
    if (!ro.mounted()) return testing::skip_or_fail(ro.why_not());
    TempDir dir;
    write_file(dir.file("disk.img"), testing::disk_bytes(64 * 1024, 6));
    RescueProcess p(dir, {dir.file("disk.img"), dir.file("copy.img"), ro.path() + "/copy.map"});
    EXPECT_EQ(p.status(), 1) << p.err_text();
    EXPECT_NE(p.err_text().find("cannot write the map"), std::string::npos) << p.err_text();
    EXPECT_FALSE(fs::exists(dir.file("copy.img")));
    return;
  }
  testing::skip_or_fail("a read-only mount needs root");
}

TEST(RescueCommand, ARangeIsRescuedAloneAndTheRestLeftNotTried) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(128 * 1024, 4);
  write_file(dir.file("disk.img"), disk);
  ASSERT_EQ(testing::run_rescue(dir, {"--first", "10", "--last=19", dir.file("disk.img"), dir.file("copy.img")}), 0);
  const std::vector<MapBlock> expected = {{{0, 5120}, BlockStatus::non_tried},
                                          {{5120, 5120}, BlockStatus::finished},
                                          {{10240, 128 * 1024 - 10240}, BlockStatus::non_tried}};
  EXPECT_EQ(testing::read_map(dir.file("copy.img.map")).blocks, expected);
  const std::string image = read_file(dir.file("copy.img"));
  ASSERT_EQ(image.size(), disk.size());
  EXPECT_EQ(image.substr(5120, 5120), disk.substr(5120, 5120));
  EXPECT_EQ(image.substr(0, 5120), std::string(5120, '\0'));
  // What was not read is a hole, not written zeros.
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("copy.img").c_str(), &st), 0);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, disk.size());
}

// Whether the child has ended by the deadline, left for status() to reap.
bool ends_by(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Two rescues into one image would each write over the other's bytes and
// save maps that each claim what the other wrote. The first is held in a
// read that the disk does not answer, so it is surely still running.
TEST(RescueCommand, ASecondRescueIntoTheSameImageIsRefusedWhileTheFirstRuns) {
  const std::string disk = testing::disk_bytes(4 * mib, 9);
  testing::StallingImageMount stalling(disk, 3 * mib);
  if (!stalling.mounted()) return testing::skip_or_fail(stalling.why_not());
  TempDir dir;
  RescueProcess first(dir, {stalling.image_path(), dir.file("copy.img")});
  ASSERT_TRUE(stalling.wait_until_stalled(60s)) << first.err_text();
  const std::string map_then = read_file(dir.file("copy.img.map"));
  RescueProcess second(dir, {stalling.image_path(), dir.file("copy.img")});
  // Without the lock the second would be held in the same read: the
  // deadline only bounds the failure.
  const bool ended = ends_by(second.pid(), 60s);
  stalling.release();
  ASSERT_TRUE(ended) << "the second rescue went on reading";
  EXPECT_EQ(second.status(), 1);
  EXPECT_NE(second.err_text().find("copy.img: a torvek rescue or torvek mount of it is running"), std::string::npos) << second.err_text();
  EXPECT_EQ(read_file(dir.file("copy.img.map")), map_then) << "the second rescue wrote the map";
  EXPECT_EQ(first.status(), 0) << first.err_text();
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_TRUE(testing::finished_bytes_match(map, disk, read_file(dir.file("copy.img"))));
}

// A disk of 8 MiB whose damaged stretches fail after a wait, served through FUSE.

struct SlowDisk {
  std::string bytes = testing::disk_bytes(8 * mib, 5);
  std::set<std::uint64_t> bad;
  std::unique_ptr<FailingImageMount> mount;

  SlowDisk(std::set<std::uint64_t> damaged, std::chrono::milliseconds wait) : bad(std::move(damaged)) {
    mount = std::make_unique<FailingImageMount>(bytes, bad, wait);
  }
  bool ready() const { return mount->mounted(); }
  std::string path() const { return mount->image_path(); }
};

std::set<std::uint64_t> four_bad_areas() {
  std::set<std::uint64_t> bad;
  for (const auto& run : {testing::sector_run(1000, 1030), testing::sector_run(5000, 5001),
                          testing::sector_run(9000, 9099), testing::sector_run(16000, 16000)})
    bad.insert(run.begin(), run.end());
  return bad;
}

// The values at the edges of what the options take do what they say: a
// range of one sector (the first, one inside, the last) rescues that
// sector alone; a thousand retry passes read a bad sector a thousand
// times more.
TEST(RescueCommand, OptionValuesAtTheirEdgesDoWhatTheySay) {
  TempDir dir;
  const std::string disk = testing::disk_bytes(64 * 1024, 12);  // 128 sectors
  write_file(dir.file("disk.img"), disk);
  for (const std::uint64_t sector : {0u, 7u, 127u}) {
    const std::string image = dir.file("one" + std::to_string(sector) + ".img");
    const std::string s = std::to_string(sector);
    ASSERT_EQ(testing::run_rescue(dir, {"--first", s, "--last", s, dir.file("disk.img"), image}), 0) << sector;
    const RescueMap map = testing::read_map(image + ".map");
    EXPECT_EQ(bytes_of(map, BlockStatus::finished), 512u) << sector;
    EXPECT_EQ(status_at(map, sector * 512), BlockStatus::finished) << sector;
    EXPECT_EQ(status_at(map, sector * 512 + 511), BlockStatus::finished) << sector;
    EXPECT_EQ(read_file(image).substr(sector * 512, 512), disk.substr(sector * 512, 512)) << sector;
  }
  FailingImageMount failing(disk, {10});
  if (!failing.mounted()) return testing::skip_or_fail(failing.why_not());
  ASSERT_EQ(testing::run_rescue(dir, {"--retries", "0", failing.image_path(), dir.file("none.img")}), 0);
  const std::uint64_t without = failing.failed_reads();
  ASSERT_EQ(testing::run_rescue(dir, {"--retries", "1000", failing.image_path(), dir.file("many.img")}), 0);
  EXPECT_GE(failing.failed_reads() - without, without + 1000);
  EXPECT_EQ(testing::bad_sectors_of(testing::read_map(dir.file("many.img.map"))), (std::set<std::uint64_t>{10}));
}

TEST(RescueCommand, OnAFailingDiskEndsWithExactlyItsBadSectorsBad) {
  SlowDisk disk(four_bad_areas(), 2ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  TempDir dir;
  RescueProcess p(dir, {disk.path(), dir.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_EQ(testing::bad_sectors_of(map), disk.bad);
  EXPECT_EQ(bytes_of(map, BlockStatus::finished), 8 * mib - disk.bad.size() * 512);
  EXPECT_TRUE(testing::finished_bytes_match(map, disk.bytes, read_file(dir.file("copy.img"))));
  // The summary names where the bad areas are, as the disk has them.
  EXPECT_EQ(p.out_text(), "rescued 8,320,000 of 8,388,608 bytes, 4 bad areas (68,608 bytes); "
                          "bad areas at sectors 1000-1030, 5000-5001, 9000-9099, 16000\n");
}

TEST(RescueCommand, WithoutScrapingHoldsEveryGoodSectorAndLeavesTheInsidesNotScraped) {
  SlowDisk disk(four_bad_areas(), 2ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  TempDir dir;
  RescueProcess p(dir, {"--no-scrape", disk.path(), dir.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_EQ(bytes_of(map, BlockStatus::finished), 8 * mib - disk.bad.size() * 512);
  // Two of the areas (1000-1030, 9000-9099) lie across two of the small
  // reads near damage, met by the first pass in one and by the backward
  // pass in the other; trimmed apart without scraping, the sector where
  // they meet is read alone and is bad.
  EXPECT_EQ(bytes_of(map, BlockStatus::non_scraped), (28 + 97) * 512u);
  EXPECT_TRUE(testing::finished_bytes_match(map, disk.bytes, read_file(dir.file("copy.img"))));
  // Each area cost one failed read, or two for those two, and one at each
  // edge (a single bad sector is both edges), and one where the two met.
  EXPECT_LE(disk.mount->failed_reads(), 4u * 3 + 2 * 2);
}

TEST(RescueCommand, DdrescuelogReadsOurMapAndWeGoOnFromDdrescues) {
  if (!ddrescue_installed()) return testing::skip_or_fail("ddrescuelog (gddrescue) is not installed");
  SlowDisk disk(four_bad_areas(), 1ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  TempDir dir;
  ASSERT_EQ(testing::run_rescue(dir, {"--no-scrape", disk.path(), dir.file("ours.img")}), 0);
  ASSERT_EQ(std::system(("ddrescue -q -n '" + disk.path() + "' '" + dir.file("theirs.img") + "' '" +
                         dir.file("theirs.map") + "' >/dev/null 2>&1").c_str()),
            0);
  EXPECT_EQ(ddrescuelog_says(dir.file("ours.img.map"), "rescued"), ddrescuelog_says(dir.file("theirs.map"), "rescued"));
  EXPECT_EQ(ddrescuelog_says(dir.file("ours.img.map"), "non-tried"), "non-tried:        0 B");
  // The same good sectors in both images.
  const std::string ours = read_file(dir.file("ours.img")), theirs = read_file(dir.file("theirs.img"));
  const RescueMap map = testing::read_map(dir.file("ours.img.map"));
  EXPECT_TRUE(testing::finished_bytes_match(map, theirs, ours));
  // And we go on from ddrescue's map: its stretches not scraped are
  // scraped, and the rescue ends with exactly the disk's bad sectors bad.
  RescueProcess p(dir, {disk.path(), dir.file("theirs.img"), dir.file("theirs.map")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const RescueMap finished = testing::read_map(dir.file("theirs.map"));
  EXPECT_EQ(testing::bad_sectors_of(finished), disk.bad);
  EXPECT_TRUE(testing::finished_bytes_match(finished, disk.bytes, read_file(dir.file("theirs.img"))));
}

TEST(RescueCommand, ADomainMapfileLimitsTheReadsToWhatItMarksFinished) {
  if (!ddrescue_installed()) return testing::skip_or_fail("ddrescuelog (gddrescue) is not installed");
  // Bad sectors inside the domain and just outside it.
  SlowDisk disk(testing::sector_run(2100, 2103), 1ms);
  disk.bad.insert(4095);
  disk.mount = std::make_unique<FailingImageMount>(disk.bytes, disk.bad, 1ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  TempDir dir;
  // A domain as ddrescue writes one, not of the disk's size, with other
  // statuses that mean nothing to a domain.
  write_file(dir.file("domain.map"),
             "# a domain\n0 + 1\n0x100000 0x80000 +\n0x180000 0x100000 -\n0x280000 0x3000 +\n"
             "0x283000 0x17D000 ?\n0x400000 0x200 +\n0x400200 0x400000 *\n");
  RescueProcess p(dir, {"--domain", dir.file("domain.map"), disk.path(), dir.file("copy.img")});
  ASSERT_EQ(p.status(), 0) << p.err_text();
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  const std::vector<MapBlock> expected = {{{0, 0x100000}, BlockStatus::non_tried},
                                          {{0x100000, 0x6800}, BlockStatus::finished},
                                          {{0x106800, 0x800}, BlockStatus::bad_sector},
                                          {{0x107000, 0x79000}, BlockStatus::finished},
                                          {{0x180000, 0x100000}, BlockStatus::non_tried},
                                          {{0x280000, 0x3000}, BlockStatus::finished},
                                          {{0x283000, 0x17D000}, BlockStatus::non_tried},
                                          {{0x400000, 0x200}, BlockStatus::finished},
                                          {{0x400200, 8 * mib - 0x400200}, BlockStatus::non_tried}};
  EXPECT_EQ(map.blocks, expected);
  EXPECT_TRUE(testing::finished_bytes_match(map, disk.bytes, read_file(dir.file("copy.img"))));
  for (const FailingImageMount::Request& r : disk.mount->requests()) {
    const bool inside = (r.offset >= 0x100000 && r.offset + r.size <= 0x180000) ||
                        (r.offset >= 0x280000 && r.offset + r.size <= 0x283000) ||
                        (r.offset >= 0x400000 && r.offset + r.size <= 0x400200);
    EXPECT_TRUE(inside) << r.offset << "+" << r.size;
  }
  // The summary counts the domain; the map stays one ddrescuelog reads.
  EXPECT_EQ(p.out_text(),
            "rescued 535,040 of 537,088 bytes, 1 bad area (2,048 bytes); the bad area at sectors 2100-2103\n");
  EXPECT_EQ(ddrescuelog_says(dir.file("copy.img.map"), "bad-sector"), "bad-sector:     2048 B");
}

// A rescue long enough to be stopped in the middle: many lone bad sectors
// that each take a while to fail.
std::set<std::uint64_t> scattered_bad_sectors() {
  std::set<std::uint64_t> bad;
  for (std::uint64_t s = 300; s < 16384; s += 97) bad.insert(s);
  return bad;
}

// Bytes of the file that are on its disk, not holes.
std::uint64_t allocated_bytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// Waits until `done` holds; the deadline only bounds a failure.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Waits for the map file to be there (it is saved every few seconds).
bool wait_for_file(const std::string& path, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Waits for a save of the map that marks bad sectors: one made every few
// seconds while the rescue reads, not the one of its start.
bool wait_for_saved_bad_sectors(const std::string& path, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    const MapParse parsed = parse_map_text(read_file(path));
    if (parsed.map && bytes_of(*parsed.map, BlockStatus::bad_sector) > 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(RescueCommand, KilledHardItResumesFromTheLastSavedMap) {
  SlowDisk disk(scattered_bad_sectors(), 40ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  TempDir dir;
  RescueProcess first(dir, {disk.path(), dir.file("copy.img")});
  ASSERT_TRUE(wait_for_file(dir.file("copy.img.map"), 30s));
  ASSERT_TRUE(wait_for_saved_bad_sectors(dir.file("copy.img.map"), 30s));
  ::kill(first.pid(), SIGKILL);
  EXPECT_EQ(first.status(), 128 + SIGKILL);
  // What the saved map claims is in the image.
  const RescueMap saved = testing::read_map(dir.file("copy.img.map"));
  EXPECT_NE(saved.phase, RescuePhase::finished);
  EXPECT_TRUE(testing::finished_bytes_match(saved, disk.bytes, read_file(dir.file("copy.img"))));
  const std::uint64_t failed_before = disk.mount->failed_reads();

  RescueProcess second(dir, {disk.path(), dir.file("copy.img")});
  ASSERT_EQ(second.status(), 0) << second.err_text();
  const RescueMap done = testing::read_map(dir.file("copy.img.map"));
  EXPECT_EQ(testing::bad_sectors_of(done), disk.bad);
  EXPECT_TRUE(testing::finished_bytes_match(done, disk.bytes, read_file(dir.file("copy.img"))));
  // The second run read again no bad sector the first had settled.
  EXPECT_LE(disk.mount->failed_reads() - failed_before,
            disk.bad.size() - testing::bad_sectors_of(saved).size() + 2 * 8);
}

TEST(RescueCommand, EachStopSignalSavesTheMapAndEndsWith128PlusTheSignal) {
  SlowDisk disk(scattered_bad_sectors(), 20ms);
  if (!disk.ready()) return testing::skip_or_fail(disk.mount->why_not());
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    RescueProcess p(dir, {disk.path(), dir.file("copy.img")});
    // Stopped while it is well into the bad sectors: once the image holds
    // rescued bytes, which only the sector-by-sector reads between them
    // give (every large read meets one). The signals are heard by then.
    ASSERT_TRUE(wait_until([&] { return allocated_bytes(dir.file("copy.img")) > 0; }, 60s)) << p.err_text();
    ::kill(p.pid(), sig);
    EXPECT_EQ(p.status(), 128 + sig) << sig << ": " << p.err_text();
    EXPECT_NE(p.err_text().find("the map is saved"), std::string::npos) << p.err_text();
    const RescueMap saved = testing::read_map(dir.file("copy.img.map"));
    EXPECT_NE(saved.phase, RescuePhase::finished) << sig;
    EXPECT_GT(bytes_of(saved, BlockStatus::finished), 0u) << sig;
    EXPECT_TRUE(testing::finished_bytes_match(saved, disk.bytes, read_file(dir.file("copy.img")))) << sig;
    EXPECT_NE(p.out_text().find("rescued "), std::string::npos) << sig;
  }
}

}  // namespace
}  // namespace torvek
