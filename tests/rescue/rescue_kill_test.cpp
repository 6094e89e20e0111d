// A rescue killed hard, again and again, at moments drawn at random: while
// it starts, while it copies and trims, and around its first timed save of
// the map. After every kill the map and the image left must agree (no byte
// the map calls finished that the image does not hold as the disk has it),
// and the rescue run to its end afterwards must leave exactly the disk's
// bad sectors bad and no temporary file behind.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/disk/map_text.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using testing::RescueProcess;
using testing::TempDir;

constexpr int kills = 50;
// The map is saved every five seconds: a share of the kills falls around
// the first of those saves, the rest in the run's first second.
constexpr double around_save_share = 0.2;
// Retry passes over the bad sectors keep every run busy to its kill (each
// pass takes seconds) without a longer disk to copy.
constexpr const char* retries = "6";

// What the map left by a kill claims, against the disk: "" when it holds.
std::string fault_after_kill(const std::string& map_path, const std::string& disk, const std::string& image_path) {
  if (!fs::exists(map_path)) return fs::exists(image_path) ? "an image without its map" : "";
  const MapParse parsed = parse_map_text(read_file(map_path));
  if (!parsed.map) return "a map that does not parse: " + parsed.error;
  if (parsed.map->blocks.empty()) return "";
  if (!fs::exists(image_path)) return "a map of rescued bytes without its image";
  if (!testing::finished_bytes_match(*parsed.map, disk, read_file(image_path)))
    return "the map claims bytes the image does not hold";
  return "";
}

TEST(RescueKill, MapAndImageStayExactUnderFiftyRandomKills) {
  std::set<std::uint64_t> bad;
  for (std::uint64_t s = 300; s < 16384; s += 97) bad.insert(s);
  const std::string disk = testing::disk_bytes(8 * 1024 * 1024, 41);
  testing::FailingImageMount mount(disk, bad, 30ms);
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  TempDir dir;
  const std::string image = dir.file("copy.img"), map = image + ".map";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 draw(seed);
  std::uniform_real_distribution<double> early(0.0, 1.2), around_save(4.8, 5.6), which(0.0, 1.0);
  int ended = 0;
  for (int k = 0; k < kills; ++k) {
    const double after = which(draw) < around_save_share ? around_save(draw) : early(draw);
    RescueProcess p(dir, {"--retries", retries, mount.image_path(), image});
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    ::kill(p.pid(), SIGKILL);
    const int status = p.status();
    // A run may end by itself before its kill, once the disk is all read.
    ASSERT_TRUE(status == 128 + SIGKILL || status == 0) << "kill " << k << ": " << status << " " << p.err_text();
    ended += status == 0;
    const std::string fault = fault_after_kill(map, disk, image);
    ASSERT_EQ(fault, "") << "kill " << k << " after " << after << " s";
  }
  // To the end without the passes still left: what is bad stays bad.
  RescueProcess last(dir, {mount.image_path(), image});
  ASSERT_EQ(last.status(), 0) << last.err_text();
  EXPECT_LT(ended, kills / 5) << "most runs ended before their kill: the kills did not land in a rescue at work";
  const RescueMap done = testing::read_map(map);
  EXPECT_EQ(done.phase, RescuePhase::finished);
  EXPECT_EQ(testing::bad_sectors_of(done), bad);
  EXPECT_TRUE(testing::finished_bytes_match(done, disk, read_file(image)));
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".torvek-"), std::string::npos)
        << "a temporary file of a killed save stayed: " << e.path().filename();
}

}  // namespace
}  // namespace torvek
