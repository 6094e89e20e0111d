// How a dump ends: Esc, a target drive that is full, a failing service.
#include <gtest/gtest.h>

#include <filesystem>

#include "dump/dump.h"
#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::ScriptedKey;
using testing::TestConsole;

// Element i is the text sector with seed i, so the bytes of an output file tell which sectors
// reached it and in which order.
std::vector<std::string> text_sectors(unsigned count) {
  std::vector<std::string> sectors;
  for (unsigned i = 0; i < count; ++i) sectors.push_back(testing::text_sector(i));
  return sectors;
}

// `last` is inclusive and the read starts at 0, so request_for(5) covers six sectors. With max_kb
// at 1 a file takes two sectors of 512 bytes; the default of 360 keeps these small reads in one
// file.
testing::ScreenRequest request_for(std::uint64_t last, int max_kb = 360) {
  return testing::ScreenRequest{.read_drive = "A", .target_drive = "C", .max_kilobytes = max_kb,
                     .translate = "OFF", .start_sector = 0, .last_sector = {last, 0}};
}

// Appends the sectors in the order of `which`, so {2, 3} gives 1,024 bytes. The numbers index
// `sectors` unchecked and must lie below its size.
std::string joined(const std::vector<std::string>& sectors, const std::vector<unsigned>& which) {
  std::string s;
  for (unsigned n : which) s += sectors[n];
  return s;
}

struct EscCase {
  const char* name;
  // The number beside a key is how many polls find nothing before it arrives, counted from the key
  // before. One poll follows each sector: {"a", 0}, {"\r", 0}, {"\x1b", 1} answers after sectors 0
  // and 1, leaves sector 2 silent and stops the read after sector 3.
  std::vector<ScriptedKey> script;
  int max_kb;
  std::vector<std::vector<unsigned>> files;  // sectors in each file
};

class Esc : public ::testing::TestWithParam<EscCase> {};

TEST_P(Esc, StopsAfterTheCurrentSectorAndKeepsTheBytes) {
  const EscCase& c = GetParam();
  DumpDrives drives;
  const std::vector<std::string> sectors = text_sectors(6);
  drives.write_image(sectors);
  TestConsole console(c.script);
  testing::paint_background(console.screen());
  testing::ExpectedScreen e{console.screen().cells};
  e.clear(2, 2, 24, 79);
  HostDisks disks(drives.map());
  EXPECT_EQ(testing::screen_dump(console, disks, request_for(5, c.max_kb)), ReadEnd::cancelled);
  std::vector<std::string> expected;
  for (const auto& file : c.files) expected.push_back(joined(sectors, file));
  EXPECT_EQ(drives.output_files(), expected);
  EXPECT_EQ(testing::screen_differences(e.cells, console.screen().cells), "");
  EXPECT_EQ(console.beeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Esc,
    ::testing::Values(EscCase{"DuringTheRead", {{"\x1b", 3}}, 360, {{0, 1, 2, 3}}},
                      EscCase{"OtherKeysAreIgnored", {{"a", 0}, {"\r", 0}, {"\x1b", 1}}, 360, {{0, 1, 2, 3}}},
                      EscCase{"AtTheFirstPoll", {{"\x1b", 0}}, 360, {{0}}},
                      EscCase{"AfterTheLastSector", {{"\x1b", 5}}, 360, {{0, 1, 2, 3, 4, 5}}},
                      EscCase{"WhenAFileIsFullOpensNoOther", {{"\x1b", 3}}, 1, {{0, 1}, {2, 3}}}),
    [](const ::testing::TestParamInfo<EscCase>& info) { return std::string(info.param.name); });

TEST(TargetFull, CountStartsAgainWheneverSpaceIsFound) {
  DumpDrives drives;
  const std::vector<std::string> sectors = text_sectors(6);
  drives.write_image(sectors);
  // Two full answers before each of three files, then three in a row.
  HostDisks disks(drives.map());
  testing::TargetSpace target(disks, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0});
  target.plant_at = 4;  // the disk put in after the first file has an old output file
  target.plant_name = "TORVEK9.DAT";
  TestConsole console;
  // One key per poll: nine prompts, six sectors, the completion message.
  // The first is Esc, which a prompt takes as any other key.
  console.esc();
  for (int i = 0; i < 15; ++i) console.key("x");
  EXPECT_EQ(testing::screen_dump(console, disks, request_for(5, 1), {.target = &target}), ReadEnd::completed);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(target.queries, 12);
  EXPECT_EQ(drives.target_names(),
            (std::vector<std::string>{"TORVEK1.DAT", "TORVEK2.DAT", "TORVEK3.DAT", "TORVEK9.DAT"}));
  for (unsigned f = 0; f < 3; ++f)
    EXPECT_EQ(fixtures::read_file(drives.target + "/TORVEK" + std::to_string(f + 1) + ".DAT"),
              joined(sectors, {2 * f, 2 * f + 1}));
}

struct SpaceCase {
  const char* name;
  int max_kb;
  std::int16_t free_clusters;  // of 4 sectors
  bool prompted;
};

class Space : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(Space, AFileNeedsRoomForItsWholeQuota) {
  const SpaceCase& c = GetParam();
  DumpDrives drives;
  drives.write_image(text_sectors(1));
  HostDisks disks(drives.map());
  testing::TargetSpace target(disks, {c.free_clusters});
  TestConsole console;
  console.type(c.prompted ? "xyz" : "xy");  // a prompt, the sector poll, the completion
  EXPECT_EQ(testing::screen_dump(console, disks, request_for(0, c.max_kb), {.target = &target}),
            ReadEnd::completed);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(target.queries, c.prompted ? 2 : 1);
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{testing::text_sector(0)});
}

INSTANTIATE_TEST_SUITE_P(Cases, Space,
                         ::testing::Values(SpaceCase{"ExactlyTheQuotaFree", 360, 180, false},
                                           SpaceCase{"OneSectorShort", 360, 179, true},
                                           SpaceCase{"NoneFree", 1, 0, true},
                                           SpaceCase{"SmallQuotaFits", 1, 1, false}),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

// Raises `number` from the nth append instead of passing it on.
class FailingAppend : public testing::TargetBetween {
 public:
  FailingAppend(HostDisks& disks, int failing_call, int number)
      : TargetBetween(disks.open_target('C')), failing_call_(failing_call), number_(number) {}

  void append(std::string_view bytes) override {
    // The count rises before the comparison, so calls are numbered from 1. Only that one call
    // raises, and its bytes never reach the real target.
    if (++calls_ == failing_call_) raise_failure(number_);
    TargetBetween::append(bytes);
  }

 private:
  int calls_ = 0;
  int failing_call_;
  int number_;
};

// Raises `number` from the nth question for room.
class FailingRoom : public testing::TargetBetween {
 public:
  FailingRoom(HostDisks& disks, int failing_call, int number)
      : TargetBetween(disks.open_target('C')), failing_call_(failing_call), number_(number) {}

  std::uint64_t room() override {
    // Each query counts, also a repeated one for the same file, so the number is not simply that
    // of the file.
    if (++calls_ == failing_call_) raise_failure(number_);
    return TargetBetween::room();
  }

 private:
  int calls_ = 0;
  int failing_call_;
  int number_;
};

// Returns 0 when the dump ends by itself, whatever its DumpResult, so a test must expect a number
// other than 0. Exceptions unrelated to Failure pass through and fail the test.
int failure_number_of(Console& console, HostDisks& disks, OutputTarget& target,
                      const testing::ScreenRequest& request) {
  try {
    testing::screen_dump(console, disks, request, {.target = &target});
  } catch (const Failure& f) {
    return f.number();
  }
  return 0;
}

TEST(DumpFailure, AFailingAppendReachesTheCallerAndTheFileKeepsItsBytes) {
  DumpDrives drives;
  const std::vector<std::string> sectors = text_sectors(6);
  drives.write_image(sectors);
  HostDisks disks(drives.map());
  // Sectors arrive one to an append, so the third call carries sector 2, and sectors 0 and 1 are
  // already in the file.
  FailingAppend target(disks, 3, err::path_file_access_error);
  TestConsole console;
  console.type("xxxxxx");
  EXPECT_EQ(failure_number_of(console, disks, target, request_for(5)), err::path_file_access_error);
  EXPECT_EQ(console.beeps(), 0u);
  // The file was closed with what reached it before the failure.
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{joined(sectors, {0, 1})});
}

TEST(DumpFailure, ATargetNotReadyForTheNextFileReachesTheCaller) {
  DumpDrives drives;
  const std::vector<std::string> sectors = text_sectors(6);
  drives.write_image(sectors);
  HostDisks disks(drives.map());
  FailingRoom target(disks, 2, err::disk_not_ready);
  TestConsole console;
  console.type("xxxxxx");
  EXPECT_EQ(failure_number_of(console, disks, target, request_for(5, 1)), err::disk_not_ready);
  // Two of the six keys went to the polls of sectors 0 and 1. The failure came at the query for
  // the second file, before sector 2 was read or that file created.
  EXPECT_EQ(console.keys_left(), 4u);
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{joined(sectors, {0, 1})});
}

// ---- a terminal that wants few frames

// Between two frames of the terminal the sector number is left alone; it
// is caught up wherever the read leaves the screen to something else, so
// a completion, the target-full prompt and the error box after a failure
// show the sector the read was at.
enum class HowItEnds { completed, target_full, failure };

struct FewFrames {
  const char* name;
  HowItEnds end;
  int number_at;        // where the digits of the last sector stand in row 16
  std::string digits;   // of that sector, with the blank after them
};

class FramesWanted : public ::testing::TestWithParam<FewFrames> {};

TEST_P(FramesWanted, NeverTheNumberBetweenThemAndAlwaysTheLastOneAtTheEnd) {
  const FewFrames& c = GetParam();
  DumpDrives drives;
  drives.write_image(text_sectors(12));
  HostDisks disks(drives.map());
  TestConsole console;
  console.want_frames(false);
  std::string at_sector_7;
  const auto keep_row = [&](std::uint64_t sector) {
    if (sector == 7) at_sector_7 = console.text_at(16, 50, 4);
  };
  switch (c.end) {
    case HowItEnds::completed:
      EXPECT_THROW(testing::screen_dump(console, disks, request_for(11), {.before_read = keep_row}),
                   testing::ScriptExhausted);  // the completion's wait for a key
      EXPECT_EQ(console.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
      EXPECT_EQ(at_sector_7, "    ") << "drawn between frames";
      break;
    case HowItEnds::target_full: {
      testing::TargetSpace full_after_one_file(disks, {1, 0});
      EXPECT_THROW(testing::screen_dump(console, disks, request_for(11, 1), {.target = &full_after_one_file}),
                   testing::ScriptExhausted);  // the prompt's wait for a key
      EXPECT_EQ(console.text_at(16, 30, 21), "TARGET DRIVE IS FULL!");
      break;
    }
    case HowItEnds::failure: {
      FailingAppend failing(disks, 4, err::path_file_access_error);
      EXPECT_EQ(failure_number_of(console, disks, failing, request_for(11)), err::path_file_access_error);
      break;
    }
  }
  EXPECT_EQ(console.text_at(16, c.number_at, static_cast<int>(c.digits.size())), c.digits) << console.screen_text();
}

INSTANTIATE_TEST_SUITE_P(
    ProgressScreen, FramesWanted,
    ::testing::Values(FewFrames{"Completed", HowItEnds::completed, 50, " 11 "},
                      // Two sectors to a file; the prompt's text covers the blank before the digits.
                      FewFrames{"TargetFull", HowItEnds::target_full, 51, "1 "},
                      FewFrames{"FailedAppend", HowItEnds::failure, 50, " 3 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
