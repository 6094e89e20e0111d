// The rescue on a real terminal: the binary in a tmux pane over a failing
// FUSE image; its full screen stopped with Esc and with Q, or held at the
// end until a key; its progress line where the screen cannot be had.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <filesystem>
#include <sstream>
#include <vector>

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

// A script for the pane: the rescue with `redirections`, then the exit
// status once the program has given the terminal back.
std::string run_script(const TempDir& dir, const std::string& source, const std::string& redirections = "") {
  fixtures::write_file(dir.file("run.sh"), quoted(TORVEK_BINARY) + " rescue " + quoted(source) + " " +
                                               quoted(dir.file("copy.img")) + " " + redirections +
                                               "\necho \"exit status $?\"\nexec sleep 600\n");
  return "sh " + quoted(dir.file("run.sh"));
}

std::vector<std::string> rows_with_text(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(' ') != std::string::npos) rows.push_back(line);
  return rows;
}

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

// A rescue that runs to its end keeps its picture, with the summary under
// it, until the person leaves it with Esc, Q or Enter; other keys do not.
TEST(RescueScreen, AtTheEndThePictureStaysUntilEscQOrEnter) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  const std::set<std::uint64_t> bad = {100, 101, 102, 3000};
  const std::string disk = testing::disk_bytes(2 * 1024 * 1024, 5);
  FailingImageMount mount(disk, bad);
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  for (const char* key : {"Enter", "Escape", "q"}) {
    TempDir dir;
    TmuxSession pane(run_script(dir, mount.image_path()));
    ASSERT_TRUE(pane.wait_for_text("The rescue is finished.  Press Esc, Q or Enter to leave.", 60s))
        << key << "\n" << pane.capture_text();
    pane.send_key("x");
    pane.send_key("Space");
    std::this_thread::sleep_for(300ms);  // long enough for a wrong key to end it
    const std::string held = pane.capture_text();
    EXPECT_EQ(held.find("exit status"), std::string::npos) << key << "\n" << held;
    EXPECT_NE(held.find("RESCUE OF A FAILING DISK"), std::string::npos) << held;
    EXPECT_NE(held.find("rescued 2,095,104 of 2,097,152 bytes, 2 bad areas (2,048 bytes)"), std::string::npos)
        << held;
    EXPECT_NE(held.find("- bad"), std::string::npos) << held;  // the legend
    EXPECT_NE(held.find("\u2588-"), std::string::npos) << held;  // a bad cell between finished ones
    pane.send_key(key);
    ASSERT_TRUE(pane.wait_for_text("exit status ", 30s)) << key << "\n" << pane.capture_text();
    const std::string after = pane.capture_text();
    EXPECT_NE(after.find("exit status 0"), std::string::npos) << key << "\n" << after;
    EXPECT_EQ(after.find("TORVEKANDRIS"), std::string::npos) << after;
    std::string joined = after;  // the summary may wrap at the pane's edge
    std::erase(joined, '\n');
    EXPECT_NE(joined.find("bad areas at sectors 100-102, 3000"), std::string::npos) << after;
  }
}

// Without the full screen (standard input is no terminal) the progress
// goes on standard error, the pane here: one line, redrawn in place in the
// pane's width whatever it is, the time left once the rate tells it, and
// wiped when the rescue ends.
TEST(RescueLine, FitsThePaneAndIsRedrawnInPlace) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  // A slow disk, some 7 MB/s: the copying pass goes on for seconds.
  const std::string disk = testing::disk_bytes(64 * 1024 * 1024, 9);
  FailingImageMount mount(disk, {}, 0ms, 150ms);
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  for (const int cols : {80, 50}) {
    TempDir dir;
    // In the background, so that the shell is left to say the status.
    fixtures::write_file(dir.file("run.sh"), quoted(TORVEK_BINARY) + " rescue " + quoted(mount.image_path()) + " " +
                                                 quoted(dir.file("copy.img")) + " </dev/null >" +
                                                 quoted(dir.file("summary.txt")) + " &\necho $! >" +
                                                 quoted(dir.file("pid")) + "\nwait $!\necho \"exit status $?\"\n"
                                                 "exec sleep 600\n");
    TmuxSession pane("sh " + quoted(dir.file("run.sh")), "tmux-256color", cols, 25);
    bool told_time_left = false;
    const auto one_fitting_line = [&](const std::string& screen) {
      const std::vector<std::string> rows = rows_with_text(screen);
      EXPECT_LE(rows.size(), 1u) << cols << " columns:\n" << screen;
      for (const std::string& row : rows) EXPECT_LT(row.size(), static_cast<std::size_t>(cols)) << row;
      if (screen.find(" left") != std::string::npos) told_time_left = true;
      return told_time_left || screen.find("exit status") != std::string::npos;
    };
    ASSERT_TRUE(pane.wait_for([](const std::string& s) { return s.find("%") != std::string::npos; }))
        << pane.capture_text();
    // Every look until the time left shows is one line that fits.
    pane.wait_for(one_fitting_line, 30s);
    EXPECT_TRUE(told_time_left) << cols << " columns:\n" << pane.capture_text();
    EXPECT_NE(pane.capture_text().find("copying"), std::string::npos) << pane.capture_text();
    ASSERT_EQ(::kill(std::stoi(fixtures::read_file(dir.file("pid"))), SIGTERM), 0);
    ASSERT_TRUE(pane.wait_for_text("exit status ", 30s)) << pane.capture_text();
    const std::vector<std::string> rows = rows_with_text(pane.capture_text());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "exit status 143") << pane.capture_text();
    // The line is wiped before the stop's own word.
    EXPECT_EQ(pane.capture_text().find("%"), std::string::npos) << pane.capture_text();
    EXPECT_NE(pane.capture_text().find("torvek: Stopped by SIGTERM"), std::string::npos) << pane.capture_text();
    EXPECT_EQ(fixtures::read_file(dir.file("summary.txt")).rfind("stopped; rescued ", 0), 0u)
        << fixtures::read_file(dir.file("summary.txt"));
  }
}

}  // namespace
}  // namespace torvek
