// Row 20 of the progress screen: the bar while a read goes on and the
// summary at its end, as texts and on the screen of a real read.
#include <gtest/gtest.h>

#include <filesystem>

#include "dump/dump.h"
#include "dump/progress_texts.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::TestConsole;

std::string full(std::size_t n) { return std::string(n, '\xDB'); }
std::string rest(std::size_t n) { return std::string(n, '\xB0'); }

// The same as the screen shows them in UTF-8.
std::string repeated(std::string_view glyph, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += glyph;
  return out;
}

struct BarCase {
  const char* name;
  DumpState state;
  double seconds;
  std::string want;
};

class Bar : public ::testing::TestWithParam<BarCase> {};

TEST_P(Bar, ShowsTheShareDoneTheRateAndTheTimeLeft) {
  const BarCase& c = GetParam();
  EXPECT_EQ(progress_line(c.state, c.seconds, 76), c.want);
}

// Rates worked out by hand: 1,000,000 sectors of 512 bytes in 10 s are
// 51.2 MB/s, and the other 1,000,000 take 10 s more.
INSTANTIATE_TEST_SUITE_P(
    Progress, Bar,
    ::testing::Values(
        BarCase{"AtTheStartNoRateYet", {.first = 0, .last = 2879, .next = 0, .counts = {}}, 0, rest(40) + "    0%"},
        BarCase{"TooSoonToTellARate", {.first = 0, .last = 2879, .next = 100, .counts = {}}, 0.4, full(1) + rest(39) + "    3%"},
        BarCase{"HalfWayWithRateAndTimeLeft",
                {.first = 0, .last = 1'999'999, .next = 1'000'000, .counts = {}},
                10,
                full(20) + rest(20) + "   50%  51 MB/s  0:10 left"},
        BarCase{"SlowReadWithHoursLeft",
                {.first = 0, .last = 99'999'999, .next = 1000, .counts = {}},
                1,
                rest(40) + "    0%  0.51 MB/s  27:46:39 left"},
        BarCase{"BetweenOneAndTenMegabytesOneDecimal",
                {.first = 0, .last = 99'999, .next = 50'000, .counts = {}},
                5,
                full(20) + rest(20) + "   50%  5.1 MB/s  0:05 left"},
        BarCase{"ARangeThatDoesNotStartAtZero",
                {.first = 1000, .last = 1999, .next = 1250, .counts = {}},
                2,
                full(10) + rest(30) + "   25%  0.06 MB/s  0:06 left"},
        BarCase{"AWholePercentIsShownWhole", {.first = 0, .last = 99, .next = 53, .counts = {}}, 0.4, full(21) + rest(19) + "   53%"},
        BarCase{"Done", {.first = 0, .last = 2879, .next = 2880, .counts = {}}, 3, full(40) + "  100%  0.49 MB/s  0:00 left"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PercentCase {
  std::uint64_t done, total;
  const char* want;
};

// The whole percent is the floor of the exact share, also where done and
// total are near 2^64 and where a share in floating point falls a hair
// short of a whole number.
TEST(Percent, IsTheFloorOfTheExactShare) {
  constexpr std::uint64_t most = ~std::uint64_t{0};
  const PercentCase cases[] = {
      {0, 0, "100%"},          {0, 7, "  0%"},           {53, 100, " 53%"},        {57, 100, " 57%"},
      {99, 100, " 99%"},       {199, 200, " 99%"},       {1, 3, " 33%"},           {2, 3, " 66%"},
      {most, most, "100%"},    {most - 1, most, " 99%"}, {most / 2, most, " 49%"}, {most / 2 + 1, most, " 50%"},
      {1, most, "  0%"},
  };
  for (const PercentCase& c : cases) EXPECT_EQ(percent_text(c.done, c.total), c.want) << c.done << " of " << c.total;
}

struct SummaryCase {
  const char* name;
  DumpState state;
  std::string want;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysWhatTheReadDid) { EXPECT_EQ(summary_line(GetParam().state, 78), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Ends, Summary,
    ::testing::Values(
        SummaryCase{"Completed",
                    {.first = 0, .last = 2879, .next = 2880, .counts = {66, 2813, 1, 1, 33'792}},
                    "66 sectors kept, 2,813 empty, 1 unreadable: 1 file, 33,792 bytes"},
        SummaryCase{"OneOfEach",
                    {.first = 5, .last = 7, .next = 8, .counts = {1, 1, 1, 1, 1}},
                    "1 sector kept, 1 empty, 1 unreadable: 1 file, 1 byte"},
        SummaryCase{"TextOnlyReadCountsTheSectorsThatWereNoText",
                    {.first = 0, .last = 2879, .next = 2880, .counts = {66, 213, 1, 3, 33'792, 80}},
                    "66 sectors kept, 213 empty, 1 unreadable, 80 not text: 3 files, 33,792 bytes"},
        SummaryCase{"ThousandsGroupedInEveryCount",
                    {.first = 0, .last = 134'217'727, .next = 134'217'728,
                     .counts = {12, 134'216'714, 1'002, 1, 7'168, 0}},
                    "12 sectors kept, 134,216,714 empty, 1,002 unreadable: 1 file, 7,168 bytes"},
        SummaryCase{"TargetFull",
                    {.first = 0, .last = 2599, .next = 399, .counts = {399, 0, 0, 2, 204'288},
                     .end = ReadEnd::target_full},
                    "stopped at sector 399 of 2599: target full; 2 files, 204,288 bytes"},
        SummaryCase{"CancelledSaysWhereBeforeTheFiles",
                    {.first = 0, .last = 2879, .next = 400, .counts = {6, 33, 1, 1, 3'072},
                     .end = ReadEnd::cancelled},
                    "cancelled after sector 399 of 2879; 6 kept, 33 empty, 1 unreadable"},
        SummaryCase{"FailedBeforeItsFirstSector",
                    {.first = 10, .last = 2879, .next = 10, .counts = {0, 0, 0, 1, 0}, .end = ReadEnd::failed},
                    "failed before sector 10 of 2879; 0 kept, 0 empty, 0 unreadable"},
        SummaryCase{"CancelledShortened",
                    {.first = 0, .last = 2879, .next = 400, .counts = {66, 333, 1, 1, 33'792},
                     .end = ReadEnd::cancelled},
                    "cancelled after sector 399 of 2879; 66 kept, 333 empty, 1 unreadable"},
        SummaryCase{"FailedInTheRowsWidthKeepsItsWordFirst",
                    {.first = 0, .last = 134'217'727, .next = 99'000'000,
                     .counts = {12'000, 98'986'998, 1'002, 12, 6'144'000, 0}, .end = ReadEnd::failed},
                    "failed; 12,000 kept, 98,986,998 empty, 1,002 unreadable"},
        SummaryCase{"EmptyRange",
                    {.first = 500, .last = 20, .next = 500, .counts = {0, 0, 0, 1, 0}},
                    "nothing read, the range 500 to 20 is empty: 1 file, 0 bytes"},
        SummaryCase{"AHugeDiskKeepsTheSectorCounts",
                    {.first = 0,
                     .last = 34'359'738'367,
                     .next = 34'359'738'368,
                     .counts = {17'179'869'184, 17'179'869'184, 0, 23'860'930, 8'796'093'022'208}},
                    "17,179,869,184 kept, 17,179,869,184 empty, 0 unreadable"}),
    [](const auto& info) { return std::string(info.param.name); });

std::uint64_t bytes_in(const std::vector<std::string>& files) {
  std::uint64_t n = 0;
  for (const std::string& f : files) n += f.size();
  return n;
}

// Sectors whose fate is known: 0, 3 and 6 text (6 with two bytes 26 that
// are left out), 1 all 246, 2 the unread pattern, 4 unreadable, 5 zeros,
// 7 unreadable.
TEST(SummaryOnScreen, CountsKeptEmptyAndUnreadableSectorsAndTheBytesInTheFiles) {
  DumpDrives drives;
  std::string with_marks = testing::text_sector(6);
  with_marks[10] = with_marks[300] = 26;
  drives.write_image({testing::text_sector(0), testing::filled_sector(246), testing::fill_pattern(),
                      testing::text_sector(3), testing::text_sector(4), testing::filled_sector(0), with_marks,
                      testing::text_sector(7)});
  HostDisks disks(drives.map({4, 7}));
  TestConsole console;
  console.key("x", 8);
  ASSERT_EQ(testing::screen_dump(console, disks,
                         {.read_drive = "A", .target_drive = "C", .max_kilobytes = 1, .translate = "OFF",
                          .start_sector = 0, .last_sector = {7, 0}}),
            ReadEnd::completed);
  const std::vector<std::string> files = drives.output_files();
  ASSERT_EQ(files.size(), 2u);  // two kept sectors to a file
  ASSERT_EQ(bytes_in(files), 3u * 512 - 2);
  // Centred in columns 2 to 79; no setup screen behind it.
  EXPECT_EQ(console.row_text(20), std::string(10, ' ') +
                                      "3 sectors kept, 3 empty, 2 unreadable: 2 files, 1,534 bytes" +
                                      std::string(11, ' '))
      << console.screen_text();
}

TEST(SummaryOnScreen, AReadGivenUpAtAFullTargetSaysWhereItStopped) {
  DumpDrives drives;
  std::vector<std::string> sectors;
  for (unsigned i = 0; i < 10; ++i) sectors.push_back(testing::text_sector(i));
  drives.write_image(sectors);
  // Room for the first file only; the second is asked for three times.
  HostDisks disks(drives.map());
  testing::TargetSpace target(disks, {10, 0, 0, 0});
  TestConsole console;
  console.key("a", 2).type("bc").key("d");  // the first after the polls of sectors 0 and 1
  ASSERT_EQ(testing::screen_dump(console, disks,
                         {.read_drive = "A", .target_drive = "C", .max_kilobytes = 1, .translate = "OFF",
                          .start_sector = 0, .last_sector = {9, 0}},
                                 {.target = &target}),
            ReadEnd::completed);
  EXPECT_EQ(bytes_in(drives.output_files()), 2u * 512);
  EXPECT_NE(console.row_text(20).find("stopped at sector 2 of 9: target full; 1 file, 1,024 bytes"),
            std::string::npos)
      << console.screen_text();
  EXPECT_NE(console.row_text(18).find("DISK READ IS COMPLETED!"), std::string::npos);
}

// 1/1024 s passes per sector (one poll each): 1024 sectors a second,
// 0.52 MB/s. The bar is redrawn when 1/30 s has passed since the last
// time, which is every 35 sectors; at sector 1050 it was just redrawn,
// 10.25 % of 10240 sectors done, 9190 left: 9 s.
TEST(BarOnScreen, FollowsTheClockOfTheConsole) {
  DumpDrives drives;
  drives.write_sparse_image(10240, {{1, testing::text_sector(1)}});
  TestConsole console;
  console.advance_per_poll(1.0 / 1024);
  HostDisks disks(drives.map());
  // Row 20 as it was when sector 1050 was read.
  std::string seen;
  const auto keep_row = [&](std::uint64_t sector) {
    if (sector == 1050) seen = console.row_text(20);
  };
  console.key("\x1b", 1060);
  ASSERT_EQ(testing::screen_dump(console, disks,
                         {.read_drive = "A", .target_drive = "C", .max_kilobytes = 360, .translate = "OFF",
                          .start_sector = 0, .last_sector = {10239, 0}},
                                 {.before_read = keep_row}),
            ReadEnd::cancelled);
  EXPECT_EQ(seen, "  " + repeated("\u2588", 4) + repeated("\u2591", 36) +
                            "   10%  0.52 MB/s  0:09 left" + std::string(10, ' '));
}

}  // namespace
}  // namespace torvek
