// The real `torvek dump` at the edges of what it takes and at the ways it
// fails: both sides of each limit of the command line, a source with no
// medium, a read that fails before its first sector, a map that cannot be
// written once the read is done, and SIGINT ignored by whoever started it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/support/torvek_process.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::marker_sector;
using fixtures::read_file;
using fixtures::write_file;
using testing::ChildSetup;
using testing::Finished;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

Finished dump(const TempDir& dir, const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  std::vector<std::string> all{"dump"};
  all.insert(all.end(), args.begin(), args.end());
  return testing::run_torvek(torvek_binary, all, dir.path(), setup);
}

int output_files_in(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("TORVEK")) ++n;
  return n;
}

// A 1.44 MB image with no layout at sector 0 whose sectors 1 to `markers`
// name themselves; the rest is zeros.
std::string marked_floppy(const TempDir& dir, std::uint64_t markers) {
  std::string image(2880 * 512, '\0');
  for (std::uint64_t n = 1; n <= markers; ++n) image.replace(n * 512, 512, marker_sector(n));
  const std::string path = dir.file("marked.img");
  write_file(path, image);
  return path;
}

// ---- both sides of each limit of the command line

TEST(DumpLimits, MaxKbTakesOneTo360AndEachFileHoldsTwoSectorsPerKilobyte) {
  TempDir dir;
  const std::string image = marked_floppy(dir, 721);
  const struct {
    const char* kb;
    int status;
    int files;  // of 721 kept sectors
  } cases[] = {{"0", 2, 0}, {"1", 0, 361}, {"360", 0, 2}, {"361", 2, 0}};
  for (const auto& k : cases) {
    const std::string out = dir.file(std::string("out-") + k.kb);
    fs::create_directory(out);
    const Finished run = dump(dir, {"--max-kb", k.kb, image, out});
    EXPECT_EQ(run.status, k.status) << "--max-kb " << k.kb << ": " << run.err;
    EXPECT_EQ(output_files_in(out), k.files) << "--max-kb " << k.kb;
    if (k.status != 0) {
      EXPECT_NE(run.err.find("1 to 360"), std::string::npos) << run.err;
      continue;
    }
    const int sectors_per_file = 2 * std::stoi(k.kb);
    EXPECT_EQ(read_file(out + "/TORVEK1.DAT").size(), sectors_per_file * 512u) << "--max-kb " << k.kb;
  }
}

TEST(DumpLimits, AFirstEqualToTheLastReadsThatOneSectorAndOneAboveIsRefused) {
  TempDir dir;
  const std::string image = marked_floppy(dir, 9);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const Finished one = dump(dir, {"--first", "5", "--last", "5", "--report", dir.file("one.map"), image, out});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(read_file(out + "/TORVEK1.DAT") == marker_sector(5)) << "not sector 5 alone";
  const testing::ParsedReport map = testing::parse_report(read_file(dir.file("one.map")));
  ASSERT_EQ(map.lines.size(), 1u);
  EXPECT_EQ(map.lines[0].first, 5u);
  EXPECT_EQ(map.lines[0].last, 5u);
  EXPECT_EQ(map.lines[0].fate, "kept");

  const Finished above = dump(dir, {"--first", "6", "--last", "5", image, dir.file("nowhere")});
  EXPECT_EQ(above.status, 2);
  EXPECT_NE(above.err.find("above --last"), std::string::npos) << above.err;
  EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

// ---- a source with no medium

// A loop device of our own, made and taken away again through
// /dev/loop-control, that nothing is bound to: a number far above the
// free ones that `losetup -f` hands out to the other tests. Its node is
// made in the test's folder, so no device manager need make one in /dev.
class UnboundLoop {
 public:
  explicit UnboundLoop(const TempDir& dir) {
    control_ = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control_ < 0) return;
    for (int n = 200 + ::getpid() % 200; n < 1000 && number_ < 0; n += 7)
      if (::ioctl(control_, LOOP_CTL_ADD, n) == n) number_ = n;
    if (number_ < 0) return;
    path_ = dir.file("loop" + std::to_string(number_));
    if (::mknod(path_.c_str(), S_IFBLK | 0600, ::makedev(7, static_cast<unsigned>(number_))) != 0) path_.clear();
  }
  ~UnboundLoop() {
    if (number_ >= 0) ::ioctl(control_, LOOP_CTL_REMOVE, number_);
    if (control_ >= 0) ::close(control_);
  }
  UnboundLoop(const UnboundLoop&) = delete;
  UnboundLoop& operator=(const UnboundLoop&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  int control_ = -1;
  int number_ = -1;
  std::string path_;
};

TEST(DumpNoMedium, AnEmptyImageOrAnUnboundLoopDeviceFailsWithStatus1WhateverTheRange) {
  if (!testing::running_as_root()) return testing::skip_or_fail("an unbound loop device needs root");
  TempDir dir;
  UnboundLoop loop(dir);
  if (!loop.made()) return testing::skip_or_fail("no loop device could be made through /dev/loop-control");
  const std::string empty = dir.file("empty.img");
  write_file(empty, "");
  for (const std::string& source : {empty, loop.path()}) {
    for (const std::vector<std::string>& range :
         {std::vector<std::string>{}, {"--last", "9"}, {"--first", "3", "--last", "9"}}) {
      const std::string out = dir.file("out");
      fs::remove_all(out);
      fs::create_directory(out);
      std::vector<std::string> args = range;
      args.insert(args.end(), {source, out});
      const Finished run = dump(dir, args);
      const std::string what = source + (range.empty() ? "" : " " + range.back());
      EXPECT_EQ(run.status, 1) << what << ": " << run.out;
      EXPECT_EQ(run.err, "torvek: cannot read " + source + ": No medium found\n") << what;
      EXPECT_EQ(run.out.find("unreadable"), std::string::npos) << what << ": " << run.out;
      EXPECT_EQ(output_files_in(out), 0) << what;
    }
  }
}

// ---- a read that fails before its first sector

struct EarlyFailure {
  const char* name;
  const char* cause;  // what stands in the target before the read
};

void PrintTo(const EarlyFailure& k, std::ostream* os) { *os << k.name; }

class DumpFailsAtOnce : public ::testing::TestWithParam<EarlyFailure> {};

// The map says the read failed before its first sector, whether the range
// starts at sector 0 or further on: no sector was read, so there is no
// "after sector" to name.
TEST_P(DumpFailsAtOnce, AndTheMapSaysItFailedBeforeTheFirstSector) {
  TempDir dir;
  const std::string image = marked_floppy(dir, 9);
  for (const std::vector<std::string>& range : {std::vector<std::string>{}, {"--first", "5"}}) {
    const std::string out = dir.file("out");
    fs::remove_all(out);
    fs::create_directory(out);
    if (std::string(GetParam().cause) == "folder") {
      fs::create_directory(out + "/TORVEK1.DAT");
    } else {
      write_file(out + "/TORVEK2.DAT", "an old file that may not be deleted");
      fs::permissions(out + "/TORVEK2.DAT", fs::perms::owner_read);
    }
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--report", dir.file("read.map"), image, out});
    const Finished run = dump(dir, args);
    const std::string first = range.empty() ? "0" : range.back();
    EXPECT_EQ(run.status, 1) << "from sector " << first << ": " << run.err;
    const testing::ParsedReport map = testing::parse_report(read_file(dir.file("read.map")));
    ASSERT_TRUE(map.header.count("ended")) << read_file(dir.file("read.map"));
    const std::string ended = map.header.at("ended");
    EXPECT_TRUE(ended.starts_with("failed, before the first sector")) << "from sector " << first << ": " << ended;
    EXPECT_EQ(ended.find("after sector"), std::string::npos) << ended;
    EXPECT_TRUE(map.lines.empty()) << "a sector was mapped";
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, DumpFailsAtOnce,
                         ::testing::Values(EarlyFailure{"AFolderNamedLikeTheFirstFile", "folder"},
                                           EarlyFailure{"AnOldFileThatIsReadOnly", "read-only"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a map that cannot be written once the read is done

std::string written_in(const std::string& out) {
  std::string written;
  for (int n = 1; fs::exists(out + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
    written += read_file(out + "/TORVEK" + std::to_string(n) + ".DAT");
  return written;
}

// The map goes to a tmpfs of one page, too small for the map of a disk
// whose sectors alternate kept and empty. The files are written and whole;
// the status still says the run failed, the error line names the map, and
// no temporary file is left in its place.
TEST(DumpMapFails, WithStatus1TheMapsNameAndNothingLeftInItsFolder) {
  if (!testing::running_as_root()) return testing::skip_or_fail("mounting a tmpfs needs root");
  testing::TmpfsMount small("size=4k");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  TempDir dir;
  std::string image(2880 * 512, '\0');
  for (std::uint64_t n = 1; n < 2880; n += 2) image.replace(n * 512, 512, marker_sector(n));
  write_file(dir.file("striped.img"), image);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string map = small.path() + "/striped.map";
  const Finished run = dump(dir, {"--report", map, dir.file("striped.img"), out});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(map), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("writing to"), std::string::npos) << "the map's folder failed the read: " << run.err;
  std::string markers;
  for (std::uint64_t n = 1; n < 2880; n += 2) markers += marker_sector(n);
  EXPECT_TRUE(written_in(out) == markers) << "the read stopped with its map";
  EXPECT_TRUE(fs::is_empty(small.path())) << "a piece of the map was left behind";
}

// ---- reads long enough to act on while they run

// A sparse image of 4 GiB with a marker in every 16th of its first 65,536
// sectors: the read writes from the start and runs for a few seconds.
constexpr std::uint64_t marked_sectors = 65536;

std::string long_marked_image(const TempDir& dir) {
  std::string head(marked_sectors * 512, '\0');
  for (std::uint64_t n = 16; n < marked_sectors; n += 16) head.replace(n * 512, 512, marker_sector(n));
  const std::string image = dir.file("big.img");
  write_file(image, head);
  EXPECT_EQ(::truncate(image.c_str(), 4ll << 30), 0);
  return image;
}

// Every marker of the long image, in order, as the files must hold them.
std::string all_markers() {
  std::string model;
  for (std::uint64_t n = 16; n < marked_sectors; n += 16) model += marker_sector(n);
  return model;
}

bool appears(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return fs::exists(path);
}

// The map's folder is taken away while the read runs, as a person tidying
// up might, with the in-progress map and the temporary file the read keeps
// in it: the read goes on to its end and its files are whole, but the map
// cannot be written after it. The status says the run failed, and the
// error line names the map.
TEST(DumpMapFails, AfterTheReadWhenItsFolderWentAwayWithStatus1AndTheMapsName) {
  TempDir dir;
  const std::string image = long_marked_image(dir);
  const std::string out = dir.file("out");
  const std::string maps = dir.file("maps");
  fs::create_directory(out);
  fs::create_directory(maps);
  testing::TorvekProcess run(torvek_binary,
                             {"dump", "--max-kb", "16", "--report", maps + "/big.map", image, out}, dir.path());
  ASSERT_TRUE(appears(out + "/TORVEK3.DAT")) << "the read did not get going";
  ASSERT_TRUE(fs::exists(maps + "/big.map")) << "no in-progress map while the read runs";
  ASSERT_GT(fs::remove_all(maps), 0u);
  EXPECT_EQ(run.status(), 1) << run.out();
  EXPECT_NE(run.err().find(maps + "/big.map"), std::string::npos) << run.err();
  EXPECT_EQ(run.err().find("writing to"), std::string::npos) << "the read itself did not fail: " << run.err();
  const std::string written = written_in(out);
  EXPECT_TRUE(written == all_markers()) << written.size() << " bytes written, " << all_markers().size() << " expected";
}

// ---- the progress line on a real terminal

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The pieces of the recorded output that a carriage return begins and
// that show a percentage: each one a redraw of the progress line.
std::vector<std::string> progress_redraws(const std::string& recorded) {
  std::vector<std::string> redraws;
  for (std::size_t at = recorded.find('\r'); at != std::string::npos;) {
    const std::size_t next = recorded.find('\r', at + 1);
    const std::string piece = recorded.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (piece.find('%') != std::string::npos) redraws.push_back(piece);
    at = next;
  }
  return redraws;
}

// torvek dump with standard error on a terminal: its output, recorded as
// the terminal gets it, redraws the line again and again while the read
// runs, each time in place, and the pane shows one line of it.
TEST(DumpProgress, OnATerminalTheLineIsRedrawnInPlaceWhileTheReadRuns) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  TempDir dir;
  const std::string image = long_marked_image(dir);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string go = dir.file("go");
  write_file(dir.file("dump.sh"), "while [ ! -e " + shell_quoted(go) + " ]; do sleep 0.01; done\nexec " +
                                      shell_quoted(torvek_binary) + " dump --max-kb 16 " + shell_quoted(image) + " " +
                                      shell_quoted(out) + " >/dev/null\n");
  testing::TmuxSession pane("sh " + shell_quoted(dir.file("dump.sh")));
  const std::string recorded = dir.file("recorded");
  pane.tmux("pipe-pane -O -t t " + shell_quoted("cat >" + shell_quoted(recorded)));
  write_file(go, "");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::vector<std::string> redraws;
  while (redraws.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    if (fs::exists(recorded)) redraws = progress_redraws(read_file(recorded));
  }
  ASSERT_GE(redraws.size(), 3u) << "the line was not redrawn while the read ran";
  EXPECT_NE(redraws.front(), redraws.back()) << "redrawn with the same figures";
  EXPECT_EQ(read_file(recorded).find('\n'), std::string::npos) << "a redraw went onto a new line";
  const std::vector<std::string> lines = pane.capture();
  const auto shown = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
  EXPECT_EQ(shown, 1) << pane.capture_text();
}

// ---- SIGINT ignored by whoever started the program

// A script's background job starts with SIGINT ignored, so that a Ctrl-C
// at the keyboard stops only the script's foreground. torvek keeps it
// ignored: the read goes on to its end.
TEST(DumpIgnoredSigint, StaysIgnoredAndTheReadRunsToItsEnd) {
  TempDir dir;
  const std::string image = long_marked_image(dir);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::TorvekProcess run(torvek_binary, {"dump", "--max-kb", "16", "--report", dir.file("big.map"), image, out},
                             dir.path(), testing::ignoring(SIGINT));
  ASSERT_TRUE(appears(out + "/TORVEK3.DAT")) << "the read did not get going";
  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  EXPECT_EQ(run.status(), 0) << run.err();
  const testing::ParsedReport map = testing::parse_report(read_file(dir.file("big.map")));
  EXPECT_EQ(map.header.at("ended"), "completed");
  const std::string written = written_in(out);
  EXPECT_TRUE(written == all_markers()) << written.size() << " bytes written, " << all_markers().size() << " expected";
}

}  // namespace
}  // namespace torvek
