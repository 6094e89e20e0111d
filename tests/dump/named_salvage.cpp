/*
 * Runs an image through the full-screen read with a read map listening, then turns the map's
 * report into a lookup from document name to the bytes of its output file. read_documents drives
 * the read and passes the report text to named_files; expect_named compares the resulting lookup
 * with the contents a test put on the disk.
 */
#include "tests/dump/named_salvage.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dump/read_map.h"
#include "dump/read_report.h"
#include "platform/disk/host_disks.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/test_console.h"

namespace torvek::testing {

std::map<std::string, std::string> named_files(const std::string& report) {
  std::map<std::string, std::string> named;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string f; std::getline(columns, f, '\t');) fields.push_back(f);
    // A name holding a tab would make eight fields and be passed over, and an empty name leaves
    // six, since getline yields no field after a final tab. Of two lines with the same name the
    // later wins.
    if (fields.size() == 7 && fields[2] == "kept") named[fields[6]] = fields[3];
  }
  return named;
}

Salvage read_documents(const DumpDrives& drives, std::uint64_t sectors, bool text_only) {
  HostDisks disks(drives.map());
  TestConsole console;
  console.key("x", static_cast<int>(sectors));
  // The last sector is inclusive, so sectors must be at least 1: zero would wrap to the largest
  // 64-bit number.
  const ScreenRequest request{.read_drive = "A", .target_drive = "C", .max_kilobytes = 360,
                              .translate = "OFF", .start_sector = 0,
                              .last_sector = SectorBound{sectors - 1, 0}, .text_only = text_only, .split = true};
  ReadMap map(drives.dir.path());
  // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(screen_dump(console, disks, request, {.watcher = &map}), ReadEnd::completed);
  const ReadOptions options = read_options_of(request);
  Salvage salvage{drives.output_files(), report_text(ReportHeader{drives.image, drives.target, options, "now", ""}, map), {}};
  for (const auto& [name, file] : named_files(salvage.report))
    salvage.named[name] = fixtures::read_file(drives.target + "/" + file);
  return salvage;
}

void expect_named(const Salvage& salvage, const std::vector<std::string>& contents,
                  const std::vector<NamedDocument>& named_as) {
  ASSERT_EQ(named_as.size(), contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(named_as[i].label);
    const auto named = salvage.named.find(named_as[i].label);
    ASSERT_NE(named, salvage.named.end()) << salvage.report;
    if (named_as[i].cut) {
      EXPECT_TRUE(named->second == contents[i]) << "the map names another file";
    } else {
      EXPECT_TRUE(named->second.starts_with(contents[i])) << "the map names another file";
    }
  }
}

}  // namespace torvek::testing
