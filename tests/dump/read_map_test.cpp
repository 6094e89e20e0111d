// The map of a read: runs as the events tell them, written out as the
// files hold them, also when a file lost its last bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/read_map.h"
#include "dump/read_report.h"
#include "dump/dump.h"
#include "platform/base/failure.h"
#include "platform/disk/host_output_target.h"
#include "tests/disk/disk_test_support.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

// The offset is where the sector's bytes start in its file. Bytes can be below 512, as when a
// sector loses some on the way to the file.
SectorEvent kept(std::uint64_t sector, int file, std::uint64_t offset, std::uint32_t bytes = 512) {
  return SectorEvent{.sector = sector, .fate = SectorFate::kept, .error = 0, .bytes = bytes, .file = file,
                     .offset = offset};
}

// The file, offset and bytes stay at their defaults, since a sector that was not kept lies in no
// file.
SectorEvent skipped(std::uint64_t sector, SectorFate fate) { return SectorEvent{.sector = sector, .fate = fate}; }

std::vector<SectorRun> runs_of(ReadMap& map) {
  std::vector<SectorRun> runs;
  map.runs([&](const SectorRun& r) { runs.push_back(r); });
  return runs;
}

// Next is set as if the read had reached the end of its range, also when the end given is a
// failure. The totals stay at their defaults.
ReadSummary ended(std::uint64_t first, std::uint64_t last, ReadEnd end = ReadEnd::completed) {
  ReadSummary s;
  s.end = end;
  s.range = {first, last};
  s.next = last + 1;
  return s;
}

// Sectors 0 and 1 join into one run of 512 + 300 = 812 bytes, so sector 5 continues file 1 at
// offset 812. Sectors 5 and 6 are both kept, but a change of file parts them. The closes tell 1324
// and 512 bytes, which cover everything kept.
TEST(ReadMap, JoinsConsecutiveSectorsOfOneFateAndOneFile) {
  TempDir dir;
  ReadMap map(dir.path());
  map.sector_done(kept(0, 1, 0));
  map.sector_done(kept(1, 1, 512, 300));
  map.sector_done(skipped(2, SectorFate::empty));
  map.sector_done(skipped(3, SectorFate::empty));
  map.sector_done(skipped(4, SectorFate::unreadable));
  map.sector_done(kept(5, 1, 812));
  map.file_closed(1, 1324, 0);
  map.sector_done(kept(6, 2, 0));  // the next file: a run of its own
  map.sector_done(skipped(7, SectorFate::not_text));
  map.file_closed(2, 512, 0);
  map.read_ended(ended(0, 7));
  EXPECT_EQ(runs_of(map), (std::vector<SectorRun>{{0, 1, SectorFate::kept, 1, 0, 812},
                                                  {2, 3, SectorFate::empty, 0, 0, 0},
                                                  {4, 4, SectorFate::unreadable, 0, 0, 0},
                                                  {5, 5, SectorFate::kept, 1, 812, 512},
                                                  {6, 6, SectorFate::kept, 2, 0, 512},
                                                  {7, 7, SectorFate::not_text, 0, 0, 0}}));
}

// File 1 is durable up to 5 * 512 + 100 = 2660 bytes. Sector 5 ends at 2560 and stays kept; sector
// 6 would end at 3072 and is stopped, as is sector 7 behind it. Sector 8 is in a file that was
// never closed, so it is stopped too, and the three make one run without a file.
TEST(ReadMap, SectorsWhoseBytesNeverReachedTheFileAreStoppedAndJoinTheirNeighbours) {
  TempDir dir;
  ReadMap map(dir.path());
  for (std::uint64_t n = 0; n < 4; ++n) map.sector_done(kept(n, 1, n * 512));
  map.sector_done(skipped(4, SectorFate::empty));
  for (std::uint64_t n = 5; n < 8; ++n) map.sector_done(kept(n, 1, (n - 1) * 512));
  // Sector 6 was half written: only whole sectors below the durable end count.
  map.file_closed(1, 5 * 512 + 100, 28);
  map.sector_done(kept(8, 2, 0));
  map.read_ended(ended(0, 8, ReadEnd::failed));  // file 2 never told durable
  EXPECT_EQ(runs_of(map), (std::vector<SectorRun>{{0, 3, SectorFate::kept, 1, 0, 2048},
                                                  {4, 4, SectorFate::empty, 0, 0, 0},
                                                  {5, 5, SectorFate::kept, 1, 2048, 512},
                                                  {6, 8, SectorFate::stopped, 0, 0, 0}}));
}

// Far more runs than a buffer of the scratch file holds, read back whole.
TEST(ReadMap, StreamsEveryRunThroughItsScratchFile) {
  TempDir dir;
  ReadMap map(dir.path());
  // Kept and empty sectors alternate, so no two neighbours join and the map holds 200,000 runs of
  // one sector each.
  constexpr std::uint64_t sectors = 200'000;
  for (std::uint64_t n = 0; n < sectors; ++n) {
    if (n % 2 == 0)
      map.sector_done(kept(n, 1, n / 2 * 512));
    else
      map.sector_done(skipped(n, SectorFate::empty));
  }
  map.file_closed(1, sectors / 2 * 512, 0);
  map.read_ended(ended(0, sectors - 1));
  // Checks the runs as they stream by instead of collecting them. Next is the sector the coming
  // run must start with, so a lost, doubled or misplaced run clears in_order, and the final count
  // shows that none is missing at the end.
  std::uint64_t next = 0;
  bool in_order = true;
  map.runs([&](const SectorRun& r) {
    const SectorFate want = next % 2 == 0 ? SectorFate::kept : SectorFate::empty;
    in_order = in_order && r.first == next && r.last == next && r.fate == want &&
               (want != SectorFate::kept || r.offset == next / 2 * 512);
    next = r.last + 1;
  });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(next, sectors);
}

// Another writer on the target's file system after sector `at`.
struct FillsAt : ReadListener {
  FillsAt(std::string dir, std::uint64_t at, std::size_t leave) : dir(std::move(dir)), at(at), leave(leave) {}
  void sector_done(const SectorEvent& e) override {
    // Acts once, on the event for its one sector; the read itself goes on and runs into the full
    // file system by its own writes.
    if (e.sector == at) testing::fill_file_system(dir, leave);
  }
  std::string dir;
  std::uint64_t at;
  std::size_t leave;
};

// A real file system that fills in the middle of the first file: the map
// and the summary hold what the file holds, and nothing more.
TEST(ReadMap, AFileSystemThatFillsMidFileLeavesTheRestStopped) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a tmpfs mount needs root");
  testing::TmpfsMount small("size=1m");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  // The map keeps its scratch file here, outside the small file system, so it can still write when
  // the target is full.
  TempDir dir;
  std::vector<std::string> sectors;
  // 300 sectors are 153,600 bytes and would fit into the 1 MB mount, so only the filler makes the
  // read fail.
  for (unsigned n = 0; n < 300; ++n) sectors.push_back(testing::text_sector(n));
  testing::DumpDrives drives;
  drives.write_image(sectors);
  HostDisks disks(drives.map());
  HostOutputTarget target(small.path(), {});
  ReadMap map(dir.path());
  FillsAt filler(small.path(), 100, 40'000);  // about 78 sectors' room left
  const ReadOptions options{.range = {0, 299}};
  EXPECT_THROW(run_dump(*disks.open_device('A'), target, options, {&filler, &map}), Failure);
  const std::string file = fixtures::read_file(small.path() + "/TORVEK1.DAT");
  ASSERT_GT(file.size(), 0u);
  ASSERT_LT(file.size(), 100u * 512);
  // Rounded down: a sector of which only a part reached the file counts as stopped, although its
  // bytes are in the file.
  const std::uint64_t whole = file.size() / 512;
  EXPECT_EQ(file, fixtures::read_file(drives.image).substr(0, file.size()));
  ASSERT_TRUE(map.summary());
  EXPECT_EQ(map.summary()->end, ReadEnd::failed);
  // The read stops at the write that failed, some way after the filler.
  const std::uint64_t last = map.summary()->next - 1;
  // Where the read stops depends on when the failed write is noticed, so the test takes the last
  // sector from the summary and only demands that it is not before the filler's.
  EXPECT_GE(last, 100u);
  EXPECT_EQ(runs_of(map), (std::vector<SectorRun>{{0, whole - 1, SectorFate::kept, 1, 0, whole * 512},
                                                  {whole, last, SectorFate::stopped, 0, 0, 0}}));
  EXPECT_EQ(map.summary()->totals.kept, whole);
  // With 70 whole sectors and a last sector of 120, for example, 120 + 1 - 70 = 51 are stopped:
  // those told kept beyond the file's end move over.
  EXPECT_EQ(map.summary()->totals.stopped, last + 1 - whole);
  // The bytes are the file's real size, with a half-written sector's part included, and so can be
  // more than kept * 512.
  EXPECT_EQ(map.summary()->totals.bytes, file.size());
  const std::string text = report_text(ReportHeader{drives.image, small.path(), options, "now", "full"}, map);
  EXPECT_NE(text.find("# ended: failed, after sector " + std::to_string(last) + ": full\n"), std::string::npos)
      << text;
  // The last run of the report must be the stopped one, its first and last sector and its fate
  // parted by tabs.
  EXPECT_TRUE(text.ends_with("\n" + std::to_string(whole) + "\t" + std::to_string(last) + "\tstopped\n")) << text;
}

}  // namespace
}  // namespace torvek
