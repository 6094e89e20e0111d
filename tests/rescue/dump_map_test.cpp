// Salvage from a rescued image: torvek dump reads it through its map
// (--map, or IMAGE.map beside it), so what the rescue did not finish is
// unreadable in the read and its report, not empty; and the full-screen
// form's drive listing says how much the map marks rescued.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/disk/drive_map.h"
#include "platform/disk/drive_maps.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using fixtures::write_file;
using testing::RescueProcess;
using testing::TempDir;

// A rescued copy of 64 sectors whose sectors 10 to 19 failed: the image
// holds zeros there (a hole), its map says bad.
void rescued_copy(const TempDir& dir, const std::string& map_name) {
  std::string image = testing::disk_bytes(64 * 512, 11);
  image.replace(10 * 512, 10 * 512, std::string(10 * 512, '\0'));
  write_file(dir.file("copy.img"), image);
  write_file(dir.file(map_name), "0 + 1\n0 0x1400 +\n0x1400 0x1400 -\n0x2800 0x5800 +\n");
  fs::create_directory(dir.file("out"));
}

std::string runs_of(const std::string& report) {
  std::string runs;
  std::size_t at = 0;
  const std::string text = read_file(report);
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::string line = text.substr(at, nl - at);
    if (!line.empty() && line[0] != '#') runs += line.substr(0, line.find('\t', line.find('\t', line.find('\t') + 1) + 1)) + "\n";
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return runs;
}

TEST(DumpThroughMap, SectorsTheMapDoesNotMarkFinishedAreUnreadableNotEmpty) {
  for (const char* how : {"--map", "beside"}) {
    TempDir dir;
    const bool beside = std::string(how) == "beside";
    rescued_copy(dir, beside ? "copy.img.map" : "rescue.map");
    std::vector<std::string> args = {"--report", dir.file("report.txt"), dir.file("copy.img"), dir.file("out")};
    if (!beside) args.insert(args.begin(), {"--map", dir.file("rescue.map")});
    RescueProcess p(dir, args, "dump");
    ASSERT_EQ(p.status(), 0) << how << ": " << p.err_text();
    EXPECT_EQ(runs_of(dir.file("report.txt")), "0\t9\tkept\n10\t19\tunreadable\n20\t63\tkept\n") << how;
    EXPECT_EQ(p.out_text().rfind("54 sectors kept, 0 empty, 10 unreadable: 1 file, ", 0), 0u) << how << p.out_text();
    // The map's use is said before the read and stands in the report:
    // 54 of 64 sectors finished.
    const std::string map = dir.file(beside ? "copy.img.map" : "rescue.map");
    EXPECT_EQ(p.err_text(), "torvek: reading " + dir.file("copy.img") + " through its rescue map " + map +
                                " (84.4% rescued): what the map does not mark finished is unreadable\n")
        << how;
    const std::string report = read_file(dir.file("report.txt"));
    EXPECT_NE(report.find("# source: " + dir.file("copy.img") + "\n# map: " + map + " (84.4% rescued)\n"),
              std::string::npos)
        << how << "\n" << report;
  }
}

TEST(DumpThroughMap, WithoutAMapTheHolesAreEmptyAndABadMapIsRefused) {
  TempDir dir;
  rescued_copy(dir, "rescue.map");
  RescueProcess plain(dir, {"--report", dir.file("report.txt"), dir.file("copy.img"), dir.file("out")}, "dump");
  ASSERT_EQ(plain.status(), 0) << plain.err_text();
  EXPECT_EQ(runs_of(dir.file("report.txt")), "0\t9\tkept\n10\t19\tempty\n20\t63\tkept\n");
  EXPECT_EQ(plain.err_text(), "");
  EXPECT_EQ(read_file(dir.file("report.txt")).find("# map:"), std::string::npos);
  write_file(dir.file("short.map"), "0 + 1\n0 0x1000 +\n");
  write_file(dir.file("junk.map"), "0\t9\tkept\n");
  const struct {
    const char* map;
    const char* says;
  } cases[] = {{"short.map", "of 4096 bytes, but the image has 32768"},
               {"junk.map", "no rescue map"},
               {"none.map", "No such file"}};
  for (const auto& c : cases) {
    RescueProcess p(dir, {"--map", dir.file(c.map), dir.file("copy.img"), dir.file("out")}, "dump");
    EXPECT_EQ(p.status(), 2) << c.map << ": " << p.err_text();
    EXPECT_NE(p.err_text().find(c.says), std::string::npos) << c.map << ": " << p.err_text();
  }
  // A map beside the image that is no rescue map is said and left aside.
  write_file(dir.file("copy.img.map"), "0\t9\tkept\n");
  RescueProcess beside(dir, {dir.file("copy.img"), dir.file("out")}, "dump");
  EXPECT_EQ(beside.status(), 0) << beside.err_text();
  EXPECT_NE(beside.err_text().find("not read through its map"), std::string::npos) << beside.err_text();
}

TEST(DumpThroughMap, TheDriveListingSaysHowMuchTheMapMarksRescued) {
  TempDir dir;
  rescued_copy(dir, "copy.img.map");
  write_file(dir.file("whole.img"), testing::disk_bytes(8 * 512, 12));
  write_file(dir.file("whole.img.map"), "0 + 1\n0 0x1000 +\n");
  DriveMap drives;
  drives['A'] = Drive{dir.file("copy.img"), DriveKind::image, {}};
  drives['B'] = Drive{dir.file("whole.img"), DriveKind::image, {}};
  drives['C'] = Drive{dir.path(), DriveKind::directory, {}};
  const DriveMaps maps = maps_beside_images(drives);
  EXPECT_TRUE(maps.problems.empty());
  EXPECT_EQ(rescued_notes(maps),
            (std::vector<std::string>{"A: 84.4% rescued (copy.img.map)", "B: 100.0% rescued (whole.img.map)"}));
}

}  // namespace
}  // namespace torvek
