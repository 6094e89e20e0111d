// `torvek dump` and what else is in its target folder and the report's:
// an older read's map, a second read into the same folder, a map that
// cannot be written where it was asked for, and a file planted under an
// output file's name. The source's bytes and times never change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/support/torvek_process.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using fixtures::write_file;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

bool wait_for(const std::function<bool()>& done, std::chrono::seconds at_most = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + at_most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A floppy of markers every 8th sector: a read of it makes four files of 64 KB.
std::string marked_floppy() {
  std::string image(2880 * 512, '\0');
  for (std::uint64_t n = 8; n < 2880; n += 8) image.replace(n * 512, 512, fixtures::marker_sector(n));
  return image;
}

// ---- an older read's map

// The second read is killed as soon as it has deleted any old file: its map
// must by then no longer claim the first read's files.
TEST(DumpOldMap, IsReplacedByAnInProgressMapBeforeTheOldFilesGo) {
  TempDir dir;
  write_file(dir.file("floppy.img"), marked_floppy());
  const std::string out = dir.file("out"), map = dir.file("floppy.map");
  fs::create_directory(out);
  ASSERT_EQ(testing::run_torvek(torvek_binary, {"dump", "--max-kb", "16", "--report", map, dir.file("floppy.img"), out},
                                dir.path())
                .status,
            0);
  ASSERT_TRUE(fs::exists(out + "/TORVEK4.DAT"));
  ASSERT_EQ(testing::parse_report(read_file(map)).header.at("ended"), "completed");

  // A large disk from a FUSE view that hangs once the read is going, so the
  // second read is still under way when it is killed.
  std::string big(1 << 20, '\0');
  big.replace(4096, 512, fixtures::marker_sector(8));
  write_file(dir.file("big.img"), big);
  ASSERT_EQ(::truncate(dir.file("big.img").c_str(), 1ll << 30), 0);
  testing::ImageViewMount view(dir.file("big.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  testing::TorvekProcess second(torvek_binary,
                                {"dump", "--last", std::to_string((1 << 21) - 1), "--report", map, view.view_path(), out},
                                dir.path());
  ASSERT_TRUE(wait_for([&] { return !fs::exists(out + "/TORVEK4.DAT"); })) << second.err();
  view.hang_reads(60s);
  ::kill(second.pid(), SIGKILL);
  EXPECT_EQ(second.status(), 128 + SIGKILL);
  const testing::ParsedReport report = testing::parse_report(read_file(map));
  EXPECT_EQ(report.header.at("source"), view.view_path());
  EXPECT_EQ(report.header.at("ended"), "not yet: the read is in progress, or was killed");
  EXPECT_TRUE(report.lines.empty());
}

// ---- two reads into one folder

TEST(DumpTwoReads, TheSecondIntoTheSameFolderIsRefusedWithStatus1) {
  TempDir dir;
  std::string big(1 << 20, '\0');
  write_file(dir.file("big.img"), big);
  ASSERT_EQ(::truncate(dir.file("big.img").c_str(), 1ll << 30), 0);
  write_file(dir.file("floppy.img"), marked_floppy());
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::ImageViewMount view(dir.file("big.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  testing::TorvekProcess first(torvek_binary,
                               {"dump", "--last", std::to_string((1 << 21) - 1), "--report", dir.file("first.map"),
                                view.view_path(), out},
                               dir.path());
  ASSERT_TRUE(wait_for([&] { return fs::exists(out + "/TORVEK1.DAT"); })) << first.err();
  view.hang_reads(60s);  // the first read holds the folder for as long as the test needs
  ASSERT_TRUE(wait_for([&] { return view.hung_reads_begun() > 0; }));

  const testing::Finished second = testing::run_torvek(
      torvek_binary, {"dump", "--report", dir.file("second.map"), dir.file("floppy.img"), out}, dir.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "torvek: writing to " + out + ": " + out +
                            ": another torvek read is writing into this folder\n");
  EXPECT_EQ(fs::file_size(out + "/TORVEK1.DAT"), 0u) << "the second read wrote into the first one's file";

  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.status(), 130);
  // Once the first is gone the folder takes a read again.
  EXPECT_EQ(testing::run_torvek(torvek_binary, {"dump", dir.file("floppy.img"), out}, dir.path()).status, 0);
}

// ---- a map that cannot be written where it was asked for

struct MapPlace {
  const char* name;
  std::function<std::string(const TempDir&, std::string& why)> place;  // "" with `why` when the machine cannot
  const char* says;
};

void PrintTo(const MapPlace& c, std::ostream* os) { *os << c.name; }

testing::TmpfsMount& read_only_tmpfs() {
  static testing::TmpfsMount m("size=64k", true);
  return m;
}
testing::TmpfsMount& full_tmpfs() {
  static testing::TmpfsMount m("size=8k");
  static const bool filled = [] {
    if (m.mounted()) write_file(m.path() + "/filler", std::string(8 * 1024, 'f'));
    return true;
  }();
  (void)filled;
  return m;
}

class DumpMapPlace : public ::testing::TestWithParam<MapPlace> {};

// Refused with status 2 before the read: the old output files are still
// there, not deleted by a read whose map could never be written.
TEST_P(DumpMapPlace, ThatCannotTakeTheMapIsRefusedBeforeTheRead) {
  TempDir dir;
  std::string why;
  const std::string map = GetParam().place(dir, why);
  if (map.empty()) return testing::skip_or_fail(why);
  write_file(dir.file("floppy.img"), marked_floppy());
  const std::string out = dir.file("out");
  fs::create_directory(out);
  write_file(out + "/TORVEK1.DAT", "an older read's file");
  const testing::Finished run = testing::run_torvek(torvek_binary, {"dump", "--report", map, dir.file("floppy.img"), out},
                                                    dir.path());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("torvek: cannot write the report " + map + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(read_file(out + "/TORVEK1.DAT"), "an older read's file");
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, DumpMapPlace,
    ::testing::Values(
        MapPlace{"ReadOnlyFileSystem",
                 [](const TempDir&, std::string& why) {
                   if (!read_only_tmpfs().mounted()) return why = read_only_tmpfs().why_not(), std::string();
                   return read_only_tmpfs().path() + "/floppy.map";
                 },
                 "Read-only file system"},
        MapPlace{"FullFileSystem",
                 [](const TempDir&, std::string& why) {
                   if (!full_tmpfs().mounted()) return why = full_tmpfs().why_not(), std::string();
                   return full_tmpfs().path() + "/floppy.map";
                 },
                 "No space left on device"},
        MapPlace{"ProcVersion", [](const TempDir&, std::string&) { return std::string("/proc/version"); },
                 "/proc/version"},
        MapPlace{"NameTooLong", [](const TempDir& d, std::string&) { return d.file(std::string(256, 'm')); },
                 "File name too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name of 250 bytes is legal; the temporary name is short and of its own.
TEST(DumpMapPlace, ANameOf250BytesTakesTheMapAndNoTemporaryFileStays) {
  TempDir dir;
  write_file(dir.file("floppy.img"), marked_floppy());
  const std::string out = dir.file("out"), maps = dir.file("maps");
  fs::create_directory(out);
  fs::create_directory(maps);
  const std::string name = std::string(246, 'm') + ".map";
  const testing::Finished run = testing::run_torvek(
      torvek_binary, {"dump", "--report", maps + "/" + name, dir.file("floppy.img"), out}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(maps)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{name});
  EXPECT_EQ(testing::parse_report(read_file(maps + "/" + name)).header.at("ended"), "completed");
}

// ---- a file planted under an output file's name

struct Planted {
  const char* name;
  std::function<void(const TempDir&, const std::string& out)> plant;  // at out/TORVEK1.DAT
  const char* says;
};

void PrintTo(const Planted& c, std::ostream* os) { *os << c.name; }

class DumpPlanted : public ::testing::TestWithParam<Planted> {};

// Error 75's reason names the file and says why, in the dump's error line;
// the source keeps its bytes and times, and nothing is waited on.
TEST_P(DumpPlanted, IsRefusedWithItsNameAndReasonAndTheSourceStays) {
  TempDir dir;
  write_file(dir.file("floppy.img"), marked_floppy());
  const std::string out = dir.file("out");
  fs::create_directory(out);
  GetParam().plant(dir, out);
  const testing::FileState before = testing::state_of(dir.file("floppy.img"));
  const testing::Finished run = testing::run_torvek(
      torvek_binary, {"dump", "--report", dir.file("floppy.map"), dir.file("floppy.img"), out}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("torvek: writing to " + out + ": " + out + "/TORVEK1.DAT: " + GetParam().says),
            std::string::npos)
      << run.err;
  EXPECT_EQ(testing::state_of(dir.file("floppy.img")), before);
  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("floppy.map")));
  EXPECT_NE(report.header.at("ended").find(out + "/TORVEK1.DAT: " + GetParam().says), std::string::npos)
      << report.header.at("ended");
  EXPECT_EQ(run.out.rfind("failed before sector 0 of ", 0), 0u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DumpPlanted,
    ::testing::Values(
        Planted{"HardLinkToTheSource",
                [](const TempDir& d, const std::string& out) {
                  ASSERT_EQ(::link(d.file("floppy.img").c_str(), (out + "/TORVEK1.DAT").c_str()), 0);
                },
                "it is the disk being read"},
        Planted{"Fifo", [](const TempDir&, const std::string& out) { ::mkfifo((out + "/TORVEK1.DAT").c_str(), 0600); },
                "not a regular file"},
        Planted{"SymbolicLinkToTheSource",
                [](const TempDir& d, const std::string& out) {
                  fs::create_symlink(d.file("floppy.img"), out + "/TORVEK1.DAT");
                },
                "a symbolic link, not a file"},
        Planted{"Directory",
                [](const TempDir&, const std::string& out) { fs::create_directory(out + "/TORVEK1.DAT"); },
                "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The full-screen program takes the report's place before it takes the
// terminal: a folder that cannot take the map is refused with status 2
// before any read, with no terminal needed to say so.
TEST(FullScreenMapPlace, ThatCannotTakeTheMapIsRefusedAtTheStart) {
  TempDir dir;
  for (const std::string& map : {std::string("/proc/version"), dir.file(std::string(256, 'm'))}) {
    const testing::Finished run =
        testing::run_torvek(torvek_binary, {"--report", map, "A=" + dir.path()}, dir.path());
    EXPECT_EQ(run.status, 2) << map;
    EXPECT_NE(run.err.find("torvek: cannot write the report " + map + ": "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace torvek
