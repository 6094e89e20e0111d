// `torvek dump` where its output goes somewhere that takes nothing or
// splits its lines: a report on a standard output that is full, closed or
// read by a reader that leaves; a newline in a name written into the
// report's header; a usage fault found after the folder was made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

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

}  // namespace
}  // namespace torvek
