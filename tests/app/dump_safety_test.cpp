// `torvek dump` against what an adversary, a mistyped name or a dropped
// terminal does to it: a report name that is a device node, a FIFO or a
// symbolic link; the map asked for on standard output; a range at the top
// of the sector numbers or far past the end of the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;
const std::string sample_image = TORVEK_SAMPLE_IMAGE;

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The binary with `args`, no terminal, given 60 s before it is killed (a
// FIFO opened for writing would wait for a reader for ever).
Ran run_dump(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "timeout -s KILL 60 " + quoted(torvek_binary) + " dump";
  for (const std::string& a : args) command += " " + quoted(a);
  command += " </dev/null >" + quoted(dir.file("stdout")) + " 2>" + quoted(dir.file("stderr"));
  const int raw = std::system(command.c_str());
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(dir.file("stdout"));
  r.err = read_file(dir.file("stderr"));
  return r;
}

int lines_in(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

bool empty_dir(const std::string& dir) { return fs::is_empty(dir); }

struct OddReport {
  const char* name;
  // Makes the thing at `path` and returns a check that it is still what it was.
  std::function<std::function<bool()>(const TempDir&, const std::string& path)> make;
  const char* says;
};

void PrintTo(const OddReport& k, std::ostream* os) { *os << k.name; }

class DumpReportName : public ::testing::TestWithParam<OddReport> {};

TEST_P(DumpReportName, ThatIsNoRegularFileIsRefusedWithStatus2BeforeTheRead) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string report = dir.file("map");
  const std::function<bool()> unchanged = GetParam().make(dir, report);
  const Ran r = run_dump(dir, {"--report", report, sample_image, out});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_in(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_TRUE(empty_dir(out)) << "the read ran";
  EXPECT_TRUE(unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DumpReportName,
    ::testing::Values(
        OddReport{"Fifo",
                  [](const TempDir&, const std::string& path) {
                    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                    return std::function<bool()>([path] { return fs::is_fifo(fs::symlink_status(path)); });
                  },
                  "is a FIFO, not a regular file"},
        OddReport{"SymbolicLinkToAFile",
                  [](const TempDir& dir, const std::string& path) {
                    fixtures::write_file(dir.file("notes.txt"), "a user's notes\n");
                    fs::create_symlink(dir.file("notes.txt"), path);
                    return std::function<bool()>([path, notes = dir.file("notes.txt")] {
                      return fs::is_symlink(path) && read_file(notes) == "a user's notes\n";
                    });
                  },
                  "is a symbolic link, not a regular file"},
        OddReport{"DanglingSymbolicLink",
                  [](const TempDir& dir, const std::string& path) {
                    fs::create_symlink(dir.file("nowhere"), path);
                    return std::function<bool()>(
                        [path, nowhere = dir.file("nowhere")] { return fs::is_symlink(path) && !fs::exists(nowhere); });
                  },
                  "is a symbolic link"},
        OddReport{"Directory",
                  [](const TempDir&, const std::string& path) {
                    fs::create_directory(path);
                    return std::function<bool()>([path] { return fs::is_directory(fs::symlink_status(path)); });
                  },
                  "is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// As root a rename over /dev/null would put a plain file in its place for
// every program on the machine.
TEST(DumpReportName, DevNullStaysTheNullDevice) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const Ran r = run_dump(dir, {"--report", "/dev/null", sample_image, out});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/dev/null is a device, not a regular file"), std::string::npos) << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(empty_dir(out));
}

TEST(DumpReportName, DashWritesTheMapToStandardOutputAndTheSummaryToStandardError) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const Ran r = run_dump(dir, {"--report", "-", sample_image, out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("-")));
  const testing::ParsedReport report = testing::parse_report(r.out);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.header.at("ended"), "completed");
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.lines.back().last, 2879u);
  EXPECT_EQ(r.err, report.header.at("counts") + "\n");
  const testing::DiskTruth truth{read_file(sample_image), {}, false, out};
  EXPECT_EQ(testing::check_report_against_disk(report, truth, 0, 2879), "");
}

// ---- ranges at the ends of the sector numbers

// The range at the top of the sector numbers, far past the end: its last
// is capped at the disk's, so the range is empty, as a --first alone past
// the end is; it never wraps round to sector 0.
TEST(DumpRange, AtTheTopOfTheSectorNumbersIsEmptyAndNeverWrapsToSectorZero) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string top = "18446744073709551615";
  const Ran r = run_dump(dir, {"--first", top, "--last", top, "--report", dir.file("map"), sample_image, out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--last " + top + " is past the end of " + sample_image + "; reading to its last sector, 2879"),
            std::string::npos)
      << r.err;
  for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path();
  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("map")));
  EXPECT_TRUE(report.lines.empty()) << report.lines.front().first;
  EXPECT_EQ(report.header.at("range"), top + " to 2879 (no sectors)");
}

TEST(DumpRange, ALastSectorPastTheEndIsTakenAsTheDrivesLastWithALine) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const Ran r = run_dump(dir, {"--first", "2000", "--last", "18446744073709551615", "--report", dir.file("map"),
                               sample_image, out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--last 18446744073709551615 is past the end of " + sample_image +
                       "; reading to its last sector, 2879"),
            std::string::npos)
      << r.err;
  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("map")));
  EXPECT_EQ(report.header.at("ended"), "completed");
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.lines.front().first, 2000u);
  EXPECT_EQ(report.lines.back().last, 2879u);
}

}  // namespace
}  // namespace torvek
