// The rescue's screen where it cannot be had or is taken away: a terminal
// type curses does not know or that cannot place the cursor, Ctrl-C on
// the screen, and a terminal that goes away under it. The binary in a tmux
// pane over a FUSE image slow enough to be caught in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/disk/map_text.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek {
namespace {

using namespace std::chrono_literals;
using fixtures::read_file;
using testing::FailingImageMount;
using testing::TempDir;
using testing::TmuxSession;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A disk whose lone bad sectors each take a while to fail: seconds of work.
std::unique_ptr<FailingImageMount> slow_disk(std::string& bytes) {
  std::set<std::uint64_t> bad;
  for (std::uint64_t s = 2000; s < 16384; s += 50) bad.insert(s);
  bytes = testing::disk_bytes(8 * 1024 * 1024, 31);
  return std::make_unique<FailingImageMount>(bytes, bad, 30ms);
}

// The pane's script: `environment` before the rescue, its exit status into
// a file once it ends, whatever becomes of the pane.
std::string script(const TempDir& dir, const std::string& environment, const std::string& source) {
  fixtures::write_file(dir.file("run.sh"), environment + " " + quoted(TORVEK_BINARY) + " rescue " + quoted(source) +
                                               " " + quoted(dir.file("copy.img")) + " 2>" + quoted(dir.file("err")) +
                                               "\necho $? >" + quoted(dir.file("status")) +
                                               "\necho \"exit status $?\"\nexec sleep 600\n");
  return "sh " + quoted(dir.file("run.sh"));
}

bool wait_for_status(const TempDir& dir, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(dir.file("status")) && read_file(dir.file("status")).find('\n') != std::string::npos)
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Where the screen cannot be had, the rescue says so and goes on with the
// progress line to its end.
TEST(RescueConsole, ATerminalTheScreenCannotUseGivesTheProgressLine) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  const std::string disk = testing::disk_bytes(2 * 1024 * 1024, 32);
  const struct {
    const char* name;
    std::string environment;
  } cases[] = {{"Dumb", "TERM=dumb"}, {"Unknown", "TERM=no-such-terminal"}, {"Unset", "env -u TERM"}};
  for (const auto& c : cases) {
    TempDir dir;
    fixtures::write_file(dir.file("disk.img"), disk);
    TmuxSession pane(script(dir, c.environment, dir.file("disk.img")));
    ASSERT_TRUE(wait_for_status(dir, 30s)) << c.name << "\n" << pane.capture_text();
    EXPECT_EQ(read_file(dir.file("status")), "0\n") << c.name << ": " << read_file(dir.file("err"));
    EXPECT_NE(read_file(dir.file("err")).find("no rescue screen"), std::string::npos)
        << c.name << ": " << read_file(dir.file("err"));
    EXPECT_TRUE(read_file(dir.file("copy.img")) == disk) << c.name;
  }
}

// Ctrl-C on the screen stops the rescue as SIGINT does: 130, the map saved.
TEST(RescueConsole, CtrlCOnTheScreenEndsWith130AndTheMapSaved) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  std::string bytes;
  const std::unique_ptr<FailingImageMount> mount = slow_disk(bytes);
  if (!mount->mounted()) return testing::skip_or_fail(mount->why_not());
  TempDir dir;
  TmuxSession pane(script(dir, "", mount->image_path()));
  ASSERT_TRUE(pane.wait_for_text("RESCUE OF A FAILING DISK")) << pane.capture_text();
  ASSERT_TRUE(pane.wait_for_text("PHASE:    trimming", 60s) || pane.wait_for_text("PHASE:    scraping", 5s))
      << pane.capture_text();
  pane.send_key("C-c");
  ASSERT_TRUE(wait_for_status(dir, 30s)) << pane.capture_text();
  EXPECT_EQ(read_file(dir.file("status")), "130\n") << read_file(dir.file("err"));
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_NE(map.phase, RescuePhase::finished);
  EXPECT_TRUE(testing::finished_bytes_match(map, bytes, read_file(dir.file("copy.img"))));
}

// A terminal that goes away under the screen (the pane killed; the rescue
// does not hear SIGHUP here, so only the terminal's end tells) ends the
// rescue as a hang-up does: 129, the map saved.
TEST(RescueConsole, ATerminalThatGoesAwayEndsWith129AndTheMapSaved) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  std::string bytes;
  const std::unique_ptr<FailingImageMount> mount = slow_disk(bytes);
  if (!mount->mounted()) return testing::skip_or_fail(mount->why_not());
  TempDir dir;
  // The shell and the rescue ignore SIGHUP, so that the shell outlives the
  // pane to write the status down.
  {
    TmuxSession pane(script(dir, "trap '' HUP;", mount->image_path()));
    ASSERT_TRUE(pane.wait_for_text("RESCUE OF A FAILING DISK")) << pane.capture_text();
    ASSERT_TRUE(pane.wait_for_text("PHASE:    trimming", 60s) || pane.wait_for_text("PHASE:    scraping", 5s))
        << pane.capture_text();
  }
  ASSERT_TRUE(wait_for_status(dir, 30s)) << read_file(dir.file("err"));
  EXPECT_EQ(read_file(dir.file("status")), "129\n") << read_file(dir.file("err"));
  const RescueMap map = testing::read_map(dir.file("copy.img.map"));
  EXPECT_NE(map.phase, RescuePhase::finished);
  EXPECT_TRUE(testing::finished_bytes_match(map, bytes, read_file(dir.file("copy.img"))));
}

}  // namespace
}  // namespace torvek
