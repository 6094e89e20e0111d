// `torvek dump` where its output goes somewhere that takes nothing or
// splits its lines: a report on a standard output that is full, closed or
// read by a reader that leaves; a newline in a name written into the
// report's header; a usage fault found after the folder was made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/report_check.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using fixtures::write_file;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

struct Ran {
  int status = -1;
  std::string err;
};

// `torvek dump ARGS` by the shell, standard output as `output` says, with
// a minute before it is killed.
Ran dump(const TempDir& dir, const std::string& args, const std::string& output) {
  const std::string command = "timeout -s KILL 60 " + quoted(torvek_binary) + " dump " + args + " </dev/null 2>" +
                              quoted(dir.file("stderr")) + " " + output;
  // The pipeline's own status is the reader's: the dump's is kept apart.
  write_file(dir.file("run.sh"), "set -o pipefail 2>/dev/null\n" + command + "\necho $? >" + quoted(dir.file("status")) +
                                     "\n");
  std::system(("bash " + quoted(dir.file("run.sh"))).c_str());
  Ran r;
  r.status = std::atoi(read_file(dir.file("status")).c_str());
  r.err = read_file(dir.file("stderr"));
  return r;
}

TEST(DumpTrust, AReportOnAStandardOutputThatTakesNothingIsAFailure) {
  TempDir dir;
  // A run of its own for every sector, kept and empty in turn: a map of
  // more than a pipe holds, so that a reader that leaves is seen.
  std::string disk;
  for (int sector = 0; sector < 2880; ++sector) {
    std::string bytes(512, '\0');
    for (std::size_t i = 0; sector % 2 == 0 && i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + sector) % 26);
    disk += bytes;
  }
  write_file(dir.file("disk.img"), disk);
  const struct {
    const char* name;
    std::string output;
  } cases[] = {
      {"Full", ">/dev/full"},
      {"Closed", ">&-"},
      {"ReaderThatLeaves", "| head -c 10 >/dev/null"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string out = dir.file("out" + std::to_string(++n));
    const Ran r = dump(dir, "--report - " + quoted(dir.file("disk.img")) + " " + quoted(out), c.output);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(DumpTrust, ANewlineInANameDoesNotSplitALineOfTheReport) {
  TempDir dir;
  write_file(dir.file("disk\nnamed.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {{"A.TXT", "text"}}));
  const std::string out = dir.file("out\nput");
  const Ran r = dump(dir, "--report " + quoted(dir.file("map.txt")) + " " + quoted(dir.file("disk\nnamed.img")) + " " +
                              quoted(out),
                     ">/dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(read_file(dir.file("map.txt")));
  int runs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#", 0) == 0) continue;
    ++runs;
    EXPECT_GE(std::count(line.begin(), line.end(), '\t'), 2) << "a line no report has: " << line;
  }
  EXPECT_GT(runs, 0);
  EXPECT_NE(read_file(dir.file("map.txt")).find("# source: " + dir.file("disk\\nnamed.img")), std::string::npos);
}

// Bad usage leaves nothing behind: the folder a read would have made is
// not made for a read that is refused.
TEST(DumpTrust, AUsageFaultIsFoundBeforeTheFolderIsMade) {
  TempDir dir;
  write_file(dir.file("disk.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {{"A.TXT", "text"}}));
  const struct {
    const char* name;
    std::string options;
  } cases[] = {
      {"MissingMap", "--map " + quoted(dir.file("nosuch.map"))},
      {"ReportInAMissingFolder", "--report " + quoted(dir.file("nowhere/map.txt"))},
      {"ReportThatIsAFolder", "--report " + quoted(dir.path())},
  };
  for (const auto& c : cases) {
    const Ran r = dump(dir, c.options + " " + quoted(dir.file("disk.img")) + " " + quoted(dir.file("new")), ">/dev/null");
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir.file("new"))) << c.name << ": the folder was made";
  }
}

// A disk that goes away under the read (its FUSE server's connection
// aborted, as when the server dies) fails the read: the sectors it can no
// longer give are not reported unreadable, and the status is 1.
TEST(DumpTrust, ADiskThatGoesAwayFailsTheReadInsteadOfCallingItUnreadable) {
  TempDir dir;
  std::string disk(16 << 20, '\0');
  for (std::size_t at = 0; at < disk.size(); at += 4096) disk.replace(at, 11, "text sector");
  write_file(dir.file("disk.img"), disk);
  testing::ImageViewMount view(dir.file("disk.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  view.hang_reads(std::chrono::milliseconds(150));
  testing::TorvekProcess p(torvek_binary,
                           {"dump", "--report", dir.file("map.txt"), "--last", "32767", view.view_path(), dir.file("out")},
                           dir.path());
  // Once the read is under way: the look at the disk's layout before it
  // fails too, but that is another path.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir.file("out/TORVEK1.DAT")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  struct stat st {};
  ASSERT_EQ(::stat(view.view_path().c_str(), &st), 0);
  testing::run_quietly("mountpoint -q /sys/fs/fuse/connections || mount -t fusectl fusectl /sys/fs/fuse/connections");
  std::ofstream("/sys/fs/fuse/connections/" + std::to_string(minor(st.st_dev)) + "/abort") << "1\n";
  EXPECT_EQ(p.status(), 1) << p.err();
  EXPECT_NE(p.err().find("Transport endpoint is not connected"), std::string::npos) << p.err();
  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("map.txt")));
  EXPECT_TRUE(report.header.at("ended").starts_with("failed")) << read_file(dir.file("map.txt"));
  for (const testing::ReportLine& line : report.lines) EXPECT_NE(line.fate, "unreadable") << line.first;
}

}  // namespace
}  // namespace torvek
