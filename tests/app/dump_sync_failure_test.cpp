// torvek dump in the process when the sync of one output file fails (the
// fsync probe makes it fail): the read fails with the file's name and the
// host's reason, and its map claims none of that file's sectors, while
// the files synced before it keep their runs. Then the full-screen read,
// whose completion comes only after every file and the folder were synced.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump_command.h"
#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/output_names.h"
#include "tests/app/report_check.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using testing::FsyncProbe;
using testing::SyncedFile;
using testing::TempDir;

constexpr std::uint64_t sectors = 3 * 720 + 100;  // four files at 360 KB

// Sectors that name themselves: each kept whole, in its own place.
std::string marked_image() {
  std::string image;
  for (std::uint64_t n = 0; n < sectors; ++n) image += fixtures::marker_sector(n);
  return image;
}


TEST(DumpSyncFailure, TheMapClaimsNothingOfTheFileWhoseSyncFailed) {
  TempDir dir;
  const std::string image = marked_image();
  fixtures::write_file(dir.file("disk.img"), image);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  DumpOptions o;
  o.source = dir.file("disk.img");
  o.directory = out;
  o.read.report = dir.file("disk.map");
  const std::string second = out + "/" + output_file_name(2);
  FsyncProbe probe;
  probe.fail_where([&](const SyncedFile& f) { return testing::same_inode(f, testing::file_at(second.c_str())); }, EIO);
  std::ostringstream o_out, o_err;
  const int status = run_dump_command(o, [] { return false; }, o_out, o_err, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_NE(o_err.str().find(output_file_name(2)), std::string::npos) << o_err.str();
  EXPECT_NE(o_err.str().find("Input/output error"), std::string::npos) << o_err.str();

  const testing::ParsedReport map = testing::parse_report(read_file(o.read.report));
  ASSERT_EQ(map.error, "");
  EXPECT_TRUE(map.header.at("ended").starts_with("failed")) << map.header.at("ended");
  bool first_file_claimed = false, second_file_stopped = false;
  for (const testing::ReportLine& l : map.lines) {
    if (l.fate == "stopped" && l.first <= 720 && 720 <= l.last) second_file_stopped = true;
    if (l.fate != "kept") continue;
    EXPECT_NE(l.file, output_file_name(2)) << "sectors " << l.first << " to " << l.last;
    first_file_claimed = first_file_claimed || l.file == output_file_name(1);
    // What a kept run claims is in its file, byte for byte.
    const std::string file = read_file(out + "/" + l.file);
    ASSERT_LE(l.offset + l.bytes, file.size()) << l.file;
    EXPECT_EQ(file.substr(l.offset, l.bytes), image.substr(l.first * 512, (l.last - l.first + 1) * 512)) << l.file;
  }
  EXPECT_TRUE(first_file_claimed) << "the file synced before the failure lost its runs";
  EXPECT_TRUE(second_file_stopped) << "the failed file's first sector is not marked stopped";
}

// The console that looks at the probe when the completion first shows.
class CompletionWatch : public testing::TestConsole {
 public:
  explicit CompletionWatch(const FsyncProbe& probe) : probe_(probe) {}
  std::string poll_key() override {
    if (!seen_ && text_at(18, 29, 23) == "DISK READ IS COMPLETED!") {
      seen_ = true;
      synced_then = probe_.calls();
    }
    return TestConsole::poll_key();
  }
  std::vector<SyncedFile> synced_then;

 private:
  const FsyncProbe& probe_;
  bool seen_ = false;
};

// Every output file at its full size, and the folder after the last of
// them, were synced when "DISK READ IS COMPLETED!" first showed.
TEST(DumpSyncFailure, TheCompletionShowsOnlyAfterEveryFileAndTheFolderWereSynced) {
  TempDir dir;
  fixtures::write_file(dir.file("disk.img"), marked_image());
  const std::string out = dir.file("out");
  fs::create_directory(out);
  DriveMap map;
  map['A'] = Drive{dir.file("disk.img"), DriveKind::image, {}};
  map['C'] = Drive{out, DriveKind::directory, {}};
  map.current = 'C';
  HostDisks disks(map);
  FsyncProbe probe;
  CompletionWatch console(probe);
  const ReadOptions options{.range = {0, sectors - 1}};
  const ShownRead shown{.read_drive = 'A', .target_drive = 'C',
                        .last_sector = SectorBound{sectors - 1, 0}, .target_directory = out};
  EXPECT_THROW(dump_sectors(console, *disks.open_device('A'), *disks.open_target('C'), options, shown),
               testing::ScriptExhausted);
  ASSERT_FALSE(console.synced_then.empty()) << "no sync before the completion, or no completion:\n"
                                            << console.screen_text();
  const std::vector<SyncedFile>& calls = console.synced_then;
  std::size_t last_file = 0;
  for (int n = 1; n <= 4; ++n) {
    const SyncedFile file = testing::file_at((out + "/" + output_file_name(n)).c_str());
    std::size_t at = 0;
    while (at < calls.size() && !(calls[at] == file)) ++at;
    ASSERT_LT(at, calls.size()) << output_file_name(n) << " was not synced at its size " << file.size;
    last_file = std::max(last_file, at);
  }
  const SyncedFile folder = testing::file_at(out.c_str());
  std::size_t at = last_file + 1;
  while (at < calls.size() && !testing::same_inode(calls[at], folder)) ++at;
  EXPECT_LT(at, calls.size()) << "the folder was not synced after its files";
}

}  // namespace
}  // namespace torvek
