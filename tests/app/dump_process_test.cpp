// `torvek dump` as a script runs it: the real binary, no terminal, its
// exit status, standard output and standard error, and SIGINT, SIGTERM or SIGHUP
// in the middle of a long read.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_script.h"
#include "tests/app/report_check.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;
const std::string sample_image = TORVEK_SAMPLE_IMAGE;

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1.
int lines_in(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Each row is one command line run in a process of its own. It has to end with status 2, two lines
// on standard error, nothing on standard output and the target directory still empty.
TEST(DumpCommand, BadUsageExitsWith2AndTouchesNothing) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const struct {
    const char* name;
    std::vector<std::string> args;
    // A fragment standard error must contain, not the whole message. Where the row has a bad
    // value, the fragment mostly quotes it back. 18446744073709551616 is 2^64, one more than 64
    // bits can hold.
    const char* says;
  } cases[] = {
      {"NoNames", {"dump"}, "SOURCE and a DIRECTORY"},
      {"OneName", {"dump", sample_image}, "SOURCE and a DIRECTORY"},
      {"ThreeNames", {"dump", sample_image, out, out}, "SOURCE and a DIRECTORY"},
      {"UnknownOption", {"dump", "--fast", sample_image, out}, "'--fast'"},
      {"MaxKbZero", {"dump", "--max-kb", "0", sample_image, out}, "1 to 360"},
      {"MaxKbTooBig", {"dump", "--max-kb=361", sample_image, out}, "1 to 360"},
      {"MaxKbNotANumber", {"dump", "--max-kb", "12k", sample_image, out}, "'12k'"},
      {"MaxKbMissing", {"dump", sample_image, out, "--max-kb"}, "1 to 360"},
      {"FirstNegative", {"dump", "--first", "-1", sample_image, out}, "'-1'"},
      {"LastTooBigFor64Bits", {"dump", "--last", "18446744073709551616", sample_image, out}, "sector number"},
      {"FirstAboveLast", {"dump", "--first", "9", "--last", "8", sample_image, out}, "above --last"},
      {"ReportWithoutAName", {"dump", sample_image, out, "--report"}, "--report needs a file name"},
      {"TranslateWithAValue", {"dump", "--translate=yes", sample_image, out}, "'--translate=yes'"},
  };
  for (const auto& k : cases) {
    testing::TorvekProcess run(torvek_binary, k.args, dir.path());
    EXPECT_EQ(run.status(), 2) << k.name;
    const std::string err = run.err();
    EXPECT_EQ(lines_in(err), 2) << k.name << ": " << err;
    EXPECT_NE(err.find(k.says), std::string::npos) << k.name << ": " << err;
    EXPECT_EQ(run.out(), "") << k.name;
    // One directory serves all the rows, so a file left behind by one row fails the later ones
    // too.
    EXPECT_TRUE(fs::is_empty(out)) << k.name;
  }
}

TEST(DumpCommand, OnAPipeItPrintsTheSummaryAndNoProgress) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::TorvekProcess run(torvek_binary, {"dump", sample_image, out}, dir.path());
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.err(), "");
  // The sample disk's own count: boot sector and eight sectors of letters.
  EXPECT_EQ(run.out(), "9 sectors kept, 2,871 empty, 0 unreadable: 1 file, 4,601 bytes\n");
}

// A missing source, or a target whose parent is missing, is bad usage in
// both forms: status 2, one line that names the path, and the hint.
TEST(MissingPaths, AreRefusedAlikeInBothFormsWithTheirPath) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  const std::string nope = dir.file("nope.img");
  const std::string orphan = dir.file("no/such/out");
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The start of the expected error. The two screen rows stop after the path, so the wording
    // that follows it is left open.
    std::string line;
  } cases[] = {
      {"DumpSource", {"dump", nope, dir.file("out")}, "torvek: cannot read " + nope + ": No such file or directory"},
      {"DumpTargetParent", {"dump", sample_image, orphan},
       "torvek: cannot write to " + orphan + ": " + dir.file("no/such") + ": No such file or directory"},
      {"ScreenSource", {"A=" + nope, "C=" + dir.file("out")}, "torvek: \"A=" + nope + "\": " + nope},
      {"ScreenTarget", {"A=" + sample_image, "C=" + orphan}, "torvek: \"C=" + orphan + "\": " + orphan},
  };
  for (const auto& k : cases) {
    testing::TorvekProcess run(torvek_binary, k.args, dir.path());
    EXPECT_EQ(run.status(), 2) << k.name;
    const std::string err = run.err();
    EXPECT_EQ(lines_in(err), 2) << k.name << ": " << err;
    // Only the first k.line.size() characters are compared. If the error is shorter, substr
    // returns all of it and the comparison fails without throwing.
    EXPECT_EQ(err.substr(0, k.line.size()), k.line) << k.name;
    EXPECT_NE(err.find("--help"), std::string::npos) << k.name;
    // Neither level of the missing parent may have been made, so a refused target leaves no trace.
    EXPECT_FALSE(fs::exists(dir.file("no"))) << k.name;
  }
}

TEST(DumpCommand, MakesAMissingDirectoryWhoseParentExistsAndSaysSo) {
  TempDir dir;
  const std::string out = dir.file("salvage");
  // The name is passed with a trailing slash, and the message below has to repeat it as typed.
  testing::TorvekProcess run(torvek_binary, {"dump", sample_image, out + "/"}, dir.path());
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.err(), "torvek: created the directory " + out + "/\n");
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_EQ(fs::file_size(out + "/TORVEK1.DAT"), 4601u);
  EXPECT_EQ(run.out(), "9 sectors kept, 2,871 empty, 0 unreadable: 1 file, 4,601 bytes\n");
}

// The target's parent exists, so the directory could have been made. Its absence afterwards shows
// that the source was tried first. A directory as source ends with status 1, where a missing
// source ends with 2.
TEST(DumpCommand, MakesNoDirectoryForASourceItCannotRead) {
  TempDir dir;
  fs::create_directory(dir.file("folder"));
  testing::TorvekProcess run(torvek_binary, {"dump", dir.file("folder"), dir.file("salvage")}, dir.path());
  EXPECT_EQ(run.status(), 1);
  EXPECT_NE(run.err().find("it is a directory"), std::string::npos) << run.err();
  EXPECT_FALSE(fs::exists(dir.file("salvage")));
}

// ---- SIGINT, SIGTERM and SIGHUP in the middle of a read

// A sparse image of 1 TiB with a marker in every 16th of its first 131,072
// sectors: the read writes from the start and would run for minutes (its
// holes go at some 8 GB a second), so the signal always comes first,
// however busy the machine (4 GB were read through in half a second).
constexpr std::uint64_t marked_sectors = 131072;
// 2^40 bytes are 2^31 sectors of 512, so the last one is 2,147,483,647.
constexpr std::uint64_t long_image_bytes = 1ull << 40;

// Builds the 64 MiB head in memory. Markers go in sectors 16, 32 and so on up to 131,056; sector 0
// and all between stay zeros. Each marker must be exactly 512 bytes, or replace would shift
// everything after it.
std::string marked_head() {
  std::string head(marked_sectors * 512, '\0');
  for (std::uint64_t n = 16; n < marked_sectors; n += 16) head.replace(n * 512, 512, fixtures::marker_sector(n));
  return head;
}

std::string long_sparse_image(const TempDir& dir) {
  const std::string path = dir.file("big.img");
  fixtures::write_file(path, marked_head());
  // Growing the file with truncate writes no data, and the added part reads as zeros. This is
  // EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(long_image_bytes)), 0);
  return path;
}

struct Stop {
  const char* name;
  int signal;
  // The expected exit status: 128 + 2 for SIGINT and 128 + 1 for SIGHUP. SIGTERM is listed with
  // the same 130 as SIGINT.
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Stop.
void PrintTo(const Stop& k, std::ostream* os) { *os << k.name; }

class DumpCommandStops : public ::testing::TestWithParam<Stop> {};

TEST_P(DumpCommandStops, With128AndTheSignalAndFilesThatHoldAnExactPrefix) {
  TempDir dir;
  const std::string image = long_sparse_image(dir);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::TorvekProcess run(torvek_binary, {"dump", "--max-kb", "64", "--report", dir.file("big.map"), image, out},
                             dir.path());
  // The second output file is the sign that the read is under way, and the signal is held back
  // until it appears.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(out + "/TORVEK2.DAT") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(out + "/TORVEK2.DAT")) << "the read did not get going";
  ASSERT_EQ(::kill(run.pid(), GetParam().signal), 0);
  EXPECT_EQ(run.status(), GetParam().status);

  std::string written;
  for (int n = 1; fs::exists(out + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
    written += read_file(out + "/TORVEK" + std::to_string(n) + ".DAT");
  // With nothing written, the size and prefix checks below would pass without testing anything.
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(written.size() % 512, 0u) << "a sector was cut";
  std::string model;
  // Adds whole markers until the model is as long as the output. For 1,536 bytes that is sectors
  // 16, 32 and 48; the zero sectors between them must not be in the files.
  for (std::uint64_t n = 16; model.size() < written.size(); n += 16) model += fixtures::marker_sector(n);
  // Compared as a bool, so a mismatch prints the message and not the bytes of both strings.
  EXPECT_TRUE(written == model) << "the files are not the first marker sectors in order";

  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("big.map")));
  // The checks below call back() on these lines, which is undefined on an empty list.
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.header.at("ended"), "cancelled, after sector " + std::to_string(report.lines.back().last));
  EXPECT_LT(report.lines.back().last, long_image_bytes / 512 - 1) << "the read ran to its end";
  // The image as far as the read got: past the markers it is zeros.
  testing::DiskTruth truth{marked_head(), {}, false, out};
  const std::uint64_t reached = report.lines.back().last;
  // `reached` is an index, so the image needs one sector more: 200,000 makes 200,001 sectors.
  // Below marked_sectors the head already covers it.
  if (reached >= marked_sectors) truth.image.resize((reached + 1) * 512, '\0');
  EXPECT_EQ(testing::check_report_against_disk(report, truth, 0, report.lines.back().last), "");
  EXPECT_EQ(run.out(), report.header.at("counts") + "\n");
  // Not the words of a read that ran to its end.
  EXPECT_EQ(run.out().rfind("cancelled after sector " + std::to_string(reached) + " of ", 0), 0u) << run.out();
}

// The last argument names each case after its signal. These names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Signals, DumpCommandStops,
                         ::testing::Values(Stop{"Sigint", SIGINT, 130}, Stop{"Sigterm", SIGTERM, 130},
                                           Stop{"Sighup", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
