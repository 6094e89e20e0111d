// The rescue's full screen on a real terminal: the binary in an 80x25 tmux
// pane over a failing FUSE image, stopped with Esc and with Q.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek {
namespace {

using namespace std::chrono_literals;
using testing::FailingImageMount;
using testing::TempDir;
using testing::TmuxSession;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(RescueScreen, ShowsTheDiskAndStopsOnEscOrQWithItsMapSaved) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  std::set<std::uint64_t> bad;
  for (std::uint64_t s = 2000; s < 16384; s += 50) bad.insert(s);
  const std::string disk = testing::disk_bytes(8 * 1024 * 1024, 9);
  FailingImageMount mount(disk, bad, 30ms);
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  for (const char* key : {"Escape", "q"}) {
    TempDir dir;
    // The shell prints the exit status once the program has given the
    // terminal back.
    fixtures::write_file(dir.file("run.sh"), quoted(TORVEK_BINARY) + " rescue " + quoted(mount.image_path()) + " " +
                                                 quoted(dir.file("copy.img")) + "\necho \"exit status $?\"\nexec sleep 600\n");
    TmuxSession pane("sh " + quoted(dir.file("run.sh")));
    ASSERT_TRUE(pane.wait_for_text("RESCUE OF A FAILING DISK")) << pane.capture_text();
    ASSERT_TRUE(pane.wait_for_text("TORVEKANDRIS!")) << pane.capture_text();
    // Well into the bad sectors: the picture shows them, the phase is named.
    ASSERT_TRUE(pane.wait_for([](const std::string& s) {
      return s.find("PHASE:    trimming") != std::string::npos || s.find("PHASE:    scraping") != std::string::npos;
    }, 60s)) << pane.capture_text();
    const std::string screen = pane.capture_text();
    EXPECT_NE(screen.find("FROM:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("RESCUED:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("SINCE A GOOD READ:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2588"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press Esc or Q to stop"), std::string::npos) << screen;
    pane.send_key(key);
    ASSERT_TRUE(pane.wait_for_text("exit status ", 30s)) << key << "\n" << pane.capture_text();
    const std::string after = pane.capture_text();
    EXPECT_NE(after.find("exit status 130"), std::string::npos) << key << "\n" << after;
    EXPECT_EQ(after.find("TORVEKANDRIS"), std::string::npos) << "the screen is not given back:\n" << after;
    EXPECT_NE(after.find("rescued "), std::string::npos) << after;  // the summary, on the shell's screen
    EXPECT_NE(after.find("Stopped; the map is saved"), std::string::npos) << after;
    const RescueMap saved = testing::read_map(dir.file("copy.img.map"));
    EXPECT_NE(saved.phase, RescuePhase::finished) << key;
    EXPECT_TRUE(testing::finished_bytes_match(saved, disk, fixtures::read_file(dir.file("copy.img")))) << key;
  }
}

}  // namespace
}  // namespace torvek
