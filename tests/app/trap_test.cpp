// The error trap: the error box for failures of a pass, and the disk-size
// dialog for a read drive that cannot tell its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/settings.h"
#include "app/trap_screens.h"
#include "platform/base/failure.h"
#include "platform/console/keys.h"
#include "tests/app/fake_disks.h"
#include "tests/app/program_script.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::after_read;
using testing::FakeDisks;
using testing::first_pass;
using testing::same_again;
using testing::ScriptExhausted;
using testing::TestConsole;

// The list includes `last` itself, so sectors_up_to(720) holds 721 numbers. Comparing it with the
// fake's list of reads checks count and order together: a sector skipped, read twice or read out
// of turn fails the test.
std::vector<std::uint64_t> sectors_up_to(std::uint64_t last) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t n = 0; n <= last; ++n) v.push_back(n);
  return v;
}

// The count is checked first, so a file left over from an earlier pass fails the test even when
// the wanted ones are right. ASSERT_EQ leaves this helper alone; the calling test goes on.
void expect_files(FakeDisks& disks, const std::vector<std::string>& want) {
  ASSERT_EQ(disks.files.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i])
        << "file " << i + 1;
}

// Samples the frame instead of walking round it: the four corners have their own characters, and
// one cell of the top edge and one of the right edge stand for the sides. The colour is taken at
// two opposite corners. Rows and columns count from 1, as in the calls on the console.
void expect_frame_corners(const TestConsole& c, int top, int left, int bottom, int right,
                          int attr) {
  EXPECT_EQ(c.char_at(top, left), 201);
  EXPECT_EQ(c.char_at(top, right), 187);
  EXPECT_EQ(c.char_at(bottom, left), 200);
  EXPECT_EQ(c.char_at(bottom, right), 188);
  EXPECT_EQ(c.char_at(top, left + 1), 205);
  EXPECT_EQ(c.char_at(top + 1, right), 186);
  EXPECT_EQ(c.attr_at(top, left), attr);
  EXPECT_EQ(c.attr_at(bottom, right), attr);
}

// ---- the error box

TEST(ErrorMessage, EveryNumberOfTheTableHasItsText) {
  // Three numbers share this text, so it is written once for the table below.
  const std::string printer =
      "PRINTER ERROR. MAKE SURE PRINTER IS ON, PLUGGED INTO COMPUTER, AND HAS PAPER.";
  const struct {
    int number;
    std::vector<std::string> lines;
  } cases[] = {
      {7, {"COMPUTER DOES NOT HAVE ENOUGH MEMORY TO RUN THIS PROGRAM."}},
      {11, {"THIS ROUTINE REQUIRES MATHEMATICAL DIVISION. DO NOT ENTER ZERO."}},
      {13, {"THIS ROUTINE REQUIRES NUMBERS AND YOU HAVE ENTERED LETTERS OR CHARACTERS."}},
      {24, {printer}},
      {25, {printer}},
      {27, {printer}},
      {53, {"THE FILE REQUESTED IS NOT ON THIS DISK."}},
      {61, {"THIS DISK IS FULL. INSERT NEW DISK OR REMOVE UNUSED FILES."}},
      {68, {"THE DEVICE REQUESTED IS NOT AVAILABLE."}},
      {70, {"THIS DISK HAS A WRITE PROTECT TAB INSTALLED.", "PLEASE REMOVE OR USE DIFFERENT DISK."}},
      {71, {"THERE IS NO DISK IN THE DRIVE OR THE LATCH IS NOT CLOSED."}},
      {5, {"ERROR  5 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES."}},
      {57, {"ERROR  57 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES."}},
      {75, {"ERROR  75 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES."}},
      {72, {"ERROR  72 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES."}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(error_message(k.number), k.lines) << k.number;
    // A message starts at column 3 and the right frame stands at column 80. A line of 77
    // characters ends at 79 and just fits; one of 78 would write over the frame.
    for (const std::string& line : k.lines)
      EXPECT_LE(3 + static_cast<int>(line.size()) - 1, 79) << "inside the frame: " << line;
  }
}

// One failure and what the box must show for it. The number is handed to `arm`, so the case states
// it once, and an empty `reason` means that row 14 stays blank.
struct BoxCase {
  const char* name;
  int number;
  std::function<void(FakeDisks&, int)> arm;  // makes one operation of the read fail
  std::vector<std::string> lines;
  std::string answer;
  std::string reason = "";  // the host's words on row 14
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const BoxCase& k, std::ostream* os) { *os << k.name; }

class ErrorBox : public ::testing::TestWithParam<BoxCase> {};

// The script ends while the box is still up, which leaves its screen to be examined. The exception
// alone shows just that the program wanted another key; the checks of the screen show that it was
// the box that wanted it.
TEST_P(ErrorBox, NamesTheFailureAndIgnoresOtherKeysSilently) {
  const BoxCase& k = GetParam();
  FakeDisks disks;
  k.arm(disks, k.number);
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  c.key("x").enter().ext(key::f2).key("q");  // none of them leaves the box
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);

  expect_frame_corners(c, 5, 1, 15, 80, normal_attr);
  for (std::size_t i = 0; i < k.lines.size(); ++i)
    EXPECT_EQ(c.text_at(7 + static_cast<int>(i), 3, static_cast<int>(k.lines[i].size())),
              k.lines[i]);
  // The row under the last line of the message must be blank from column 2 to 79: row 8 after a
  // message of one line, row 9 after one of two. A stray second line would show here.
  EXPECT_EQ(c.text_at(7 + static_cast<int>(k.lines.size()), 2, 78), std::string(78, ' '));
  EXPECT_EQ(c.text_at(10, 3, 18), "PRESS 'E' TO EXIT ");
  EXPECT_EQ(c.text_at(11, 3, 4), "  OR");
  EXPECT_EQ(c.text_at(12, 3, 41), "CORRECT CONDITION, PRESS 'C' TO CONTINUE.");
  // The text begins at column 3, so the blank in front stands for column 2. "/dev/sdb: Permission
  // denied" has 27 characters, which makes 28 with that blank and leaves 50 to pad. A case's
  // reason must be short enough to be shown whole.
  const std::string row14 = " " + k.reason;
  EXPECT_EQ(c.text_at(14, 2, 78), row14 + std::string(78 - row14.size(), ' '));
  EXPECT_EQ(c.attr_at(14, 40), normal_attr);
  // A read drive that could not be opened was not read either.
  if (!k.reason.empty()) {
    EXPECT_TRUE(disks.reads.empty());
  }
  // The box drops a wrong key in silence, unlike the disk-size dialog, which beeps.
  EXPECT_EQ(c.beeps(), 0u);
}

// Two runs are needed. The first stops at the redrawn start screen so that it can be looked at,
// and the second plays the same keys and goes on to a finished read. C and E, in either case of
// letter, both lead back to the start here.
TEST_P(ErrorBox, ItsAnswerRestartsWithTheSettingsKept) {
  const BoxCase& k = GetParam();
  FakeDisks disks;
  k.arm(disks, k.number);
  TestConsole c;
  first_pass(c, "A", true, "7", key::f2);
  c.key(k.answer);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  // Drawn anew at the start: empty brackets, the read drive offered again.
  EXPECT_EQ(c.text_at(17, 56, 5), "[   ]");
  EXPECT_EQ(c.text_at(1, 33, 15), " TORVEKANDRIS! ");
  EXPECT_EQ(c.text_at(9, 23, 1), "A");
  EXPECT_EQ(c.row_text(10).find("PRESS 'E'"), std::string::npos);

  // The same script once more, then the kept settings read the disk.
  FakeDisks again_disks;
  // The armed failure must strike one time only: the second pass uses these same disks and is
  // expected to finish.
  k.arm(again_disks, k.number);
  TestConsole again;
  first_pass(again, "A", true, "7", key::f2);
  again.key(k.answer);
  same_again(again, true, key::f2);
  // The space waits until the read is over, so that it answers the closing message and is not
  // taken by a key poll during the read. Esc then ends the program, so run_program returns instead
  // of running out of keys.
  again.key(" ", after_read).esc();
  RunState kept;
  run_program(again, again_disks, again_disks, kept);
  EXPECT_EQ(kept.settings.max_kilobytes, 7);
  EXPECT_TRUE(kept.read.translate);
  // The limit of 7 and the translation were typed in the first pass, so the files come out right
  // only if both outlived the failure. The file count also shows that the failed pass left no
  // extra file.
  expect_files(again_disks, testing::expected_output(testing::fake_sectors(2879), true, 7));
}

// The cases break four different operations of the fakes: append, open, find_first and read_size.
// The trap has to catch a failure from whichever one raises it.
INSTANTIATE_TEST_SUITE_P(
    Program, ErrorBox,
    ::testing::Values(
        BoxCase{"DiskFullWhileWriting", 61,
                [](FakeDisks& d, int n) { d.append_failure = n; },
                {"THIS DISK IS FULL. INSERT NEW DISK OR REMOVE UNUSED FILES."}, "c"},
        BoxCase{"WriteProtected", 70, [](FakeDisks& d, int n) { d.open_failure = n; },
                {"THIS DISK HAS A WRITE PROTECT TAB INSTALLED.",
                 "PLEASE REMOVE OR USE DIFFERENT DISK."},
                "C"},
        BoxCase{"InputOutputError", 57, [](FakeDisks& d, int n) { d.find_first_failure = n; },
                {"ERROR  57 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES."}, "e"},
        BoxCase{"NotReadyExitsWithCapitalE", 71, [](FakeDisks& d, int n) { d.open_failure = n; },
                {"THERE IS NO DISK IN THE DRIVE OR THE LATCH IS NOT CLOSED."}, "E"},
        // A read drive that cannot be opened is no corrupt disk: no dialog.
        BoxCase{"ReadDriveNotPermitted", 70,
                [](FakeDisks& d, int n) {
                  // The number picks the message and the reason fills row 14 independently: 70
                  // gives the same two lines here as in WriteProtected, with the host's words
                  // added.
                  d.read_size_failure = n;
                  d.read_size_reason = "/dev/sdb: Permission denied";
                },
                {"THIS DISK HAS A WRITE PROTECT TAB INSTALLED.", "PLEASE REMOVE OR USE DIFFERENT DISK."},
                "c", "/dev/sdb: Permission denied"},
        BoxCase{"ReadDriveWithoutMedium", 71,
                [](FakeDisks& d, int n) {
                  d.read_size_failure = n;
                  d.read_size_reason = "/dev/loop7: No medium found";
                },
                {"THERE IS NO DISK IN THE DRIVE OR THE LATCH IS NOT CLOSED."}, "e",
                "/dev/loop7: No medium found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reason longer than the box keeps its start and its end: the device
// and what the host said.
TEST(ErrorBox, ALongReasonIsShortenedInTheMiddle) {
  FakeDisks disks;
  // The path has 83 characters and the reason 102 in all, more than a row of the box can hold.
  const std::string path = "/dev/disk/by-id/usb-Generic_Flash_Disk_" + std::string(40, '7') + "-0:0";
  disks.read_size_failure = err::permission_denied;
  disks.read_size_reason = path + ": Permission denied";
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  const std::string row = c.text_at(14, 3, 76);
  EXPECT_EQ(row.substr(0, 20), "/dev/disk/by-id/usb-");
  // The last 23 characters fill the end of the 76 read from column 3, so the shortened text ends
  // at column 78, clear of the frame.
  EXPECT_EQ(row.substr(76 - 23), "-0:0: Permission denied");
  EXPECT_NE(row.find("..."), std::string::npos);
  EXPECT_EQ(c.char_at(14, 80), 186);  // the frame is whole
}

// ---- the disk-size dialog

TEST(DiskSizeDialog, AsksForTheUnitAndBeepsAtOtherKeys) {
  FakeDisks disks;
  // This one failure of the size query leads to the dialog; the others tried above lead to the
  // error box.
  disks.read_size_failure = err::disk_media_error;
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  // Three refused keys give the three beeps below. Enter is among them because no drive size is
  // known that it could accept.
  c.key("q").key("\r").ext(key::f1);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);

  EXPECT_EQ(c.beeps(), 3u);
  expect_frame_corners(c, 8, 10, 16, 70, inverse_attr);
  const struct {
    int row, col;
    std::string text;
  } texts[] = {{9, 12, "The structure of the READ disk is so CORRUPTED that the"},
               {10, 28, "SIZE cannot be determined!"},
               {12, 19, "Is the size of the READ disk specified in;"},
               {14, 26, "K  Kilobytes    M  Megabytes"}};
  for (const auto& t : texts) {
    EXPECT_EQ(c.text_at(t.row, t.col, static_cast<int>(t.text.size())), t.text);
    EXPECT_EQ(c.attr_at(t.row, t.col), inverse_attr);
  }
  // Row 15 is where the offer of the whole drive stands when the size is known. Here it is blank
  // but still in the dialog's colour.
  EXPECT_EQ(c.attr_at(15, 40), inverse_attr);   // the cleared inside
  EXPECT_EQ(c.attr_at(17, 40), normal_attr);    // outside the box
  const Cursor& cursor = c.screen().cursor;
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor_row(c.screen()), 14);
  // The cursor waits in the cell right after the K, which is at column 26.
  EXPECT_EQ(cursor_col(c.screen()), 27);
  EXPECT_TRUE(disks.reads.empty());
}

// One way of answering the dialog and the size that must come of it. The keys go in one by one,
// exactly as listed, so a case without a closing Enter tests that the field ends by itself.
struct SizeCase {
  const char* name;
  std::vector<std::string> keys;  // from the unit question on
  // Whole sectors, then hundredths of a sector: 10.3 KB are 20.6 sectors, written {20, 60}.
  SectorBound last_sector;
  // With the blanks on both sides, and no zero before the point: half a sector shows as " .5 ".
  std::string total_shown;  // behind "TOTAL SECTORS:"
};

void PrintTo(const SizeCase& k, std::ostream* os) { *os << k.name; }

class DiskSize : public ::testing::TestWithParam<SizeCase> {};

// A 1.44 MB diskette whose boot sector was wiped: the host knows its 2880
// sectors, so the dialog offers the whole drive besides the typed sizes.
TEST_P(DiskSize, TheGivenSizeIsReadWithoutTheLadder) {
  const SizeCase& k = GetParam();
  FakeDisks disks;
  // The drive can be read but its structure is not recognised, which opens the dialog just as a
  // media error does. The known count of 2880 adds the whole-drive offer and caps a typed size at
  // sector 2879.
  disks.read_size = DriveSize{.reads_sectors = true, .recognised = false, .sectors = 2880};
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  for (const std::string& key : k.keys) c.key(key);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);  // at "Press any key"

  EXPECT_EQ(state.last_sector, k.last_sector);
  EXPECT_EQ(c.text_at(14, 30, 15 + static_cast<int>(k.total_shown.size())),
            "TOTAL SECTORS: " + k.total_shown);
  EXPECT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  // Reading runs from 0 through the whole part, and the hundredths add no sector: {20, 60} reads 0
  // to 20, and {0, 50} reads sector 0 alone.
  EXPECT_EQ(disks.reads, sectors_up_to(k.last_sector.whole));
  // Back in the screens' own colours, and the dialog is gone.
  EXPECT_EQ(c.attr_at(14, 30), normal_attr);
  EXPECT_EQ(c.row_text(9).find("CORRUPTED"), std::string::npos);
  expect_files(disks, testing::expected_output(testing::fake_sectors(static_cast<unsigned>(k.last_sector.whole)),
                                               false, 360));
}

// An extended key is two characters, a NUL and then its code. The braces keep the NUL, at which a
// plain string literal would be cut off.
const std::string up = std::string{'\0', static_cast<char>(key::up)};

// A kilobyte is 2 sectors and a megabyte 2000, so 1.2 MB gives 2400. Enter, Tab and Up each close
// the number field. Enter at the unit question takes the whole drive, but in an empty number field
// it means zero. After a negative size the number alone is asked again: the 4 that follows is
// still in kilobytes and gives 8.
INSTANTIATE_TEST_SUITE_P(
    Program, DiskSize,
    ::testing::Values(
        SizeCase{"Kilobytes", {"k", "3", "6", "0", "\r"}, {720, 0}, " 720 "},
        SizeCase{"Megabytes", {"m", "1", ".", "2", "\r"}, {2400, 0}, " 2400 "},
        SizeCase{"KilobytesWithAFraction", {"k", "1", "0", ".", "3", "\r"}, {20, 60}, " 20.6 "},
        // 1440 KB would end at sector 2880, one past the drive's last.
        SizeCase{"FourDigitKilobytes", {"k", "1", "4", "4", "0", "\r"}, {2879, 0}, " 2879 "},
        // The second decimal fills the field, which ends the entry.
        SizeCase{"MegabytesWithTwoDecimals", {"m", "1", ".", "4", "4"}, {2879, 0}, " 2879 "},
        SizeCase{"FarMoreThanTheDriveHasIsTheWholeDrive", {"m", "9", "9", "9", "9", ".", "9", "9"}, {2879, 0},
                 " 2879 "},
        SizeCase{"QuarterKilobyte", {"k", ".", "2", "5", }, {0, 50}, " .5 "},
        SizeCase{"CapitalUnitAndTab", {"K", "5", "\t"}, {10, 0}, " 10 "},
        SizeCase{"LeftWithUp", {"M", "1", up}, {2000, 0}, " 2000 "},
        SizeCase{"NegativeSizeIsAskedAgain", {"k", "-", "5", "\r", "4", "\r"}, {8, 0}, " 8 "},
        SizeCase{"ZeroReadsTheBootSectorOnly", {"k", "\r"}, {0, 0}, " 0 "},
        SizeCase{"EnterTakesTheWholeDrive", {"\r"}, {2879, 0}, " 2879 "}),
    [](const auto& info) { return std::string(info.param.name); });

// The offer takes row 15, the last one inside the frame, whose bottom is row 16. The K and M line
// and the cursor stay where they are without it.
TEST(DiskSizeDialog, OffersTheWholeDriveInsideItsFrameWhereTheHostKnowsTheSize) {
  FakeDisks disks;
  disks.read_size = DriveSize{.reads_sectors = true, .recognised = false, .sectors = 2880};
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  c.key("q");
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  const std::string line = "Enter  the whole drive, 2880 sectors";
  EXPECT_EQ(c.text_at(15, 26, static_cast<int>(line.size())), line);
  EXPECT_EQ(c.attr_at(15, 26), inverse_attr);
  EXPECT_EQ(c.text_at(14, 26, 28), "K  Kilobytes    M  Megabytes");
  EXPECT_EQ(c.beeps(), 1u);  // q
  EXPECT_EQ(cursor_col(c.screen()), 27);
  EXPECT_TRUE(disks.reads.empty());
}

// The size query succeeds here but brings no sector count, so there is nothing for Enter to
// accept.
TEST(DiskSizeDialog, TheUnitQuestionWithoutAKnownSizeOffersNoWholeDrive) {
  FakeDisks disks;
  disks.read_size = DriveSize{.reads_sectors = true, .recognised = false, .sectors = std::nullopt};
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  c.enter();
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  // Columns 11 to 69 are the full inside of the frame, which stands at 10 and 70.
  EXPECT_EQ(c.text_at(15, 11, 59), std::string(59, ' '));
  EXPECT_EQ(c.beeps(), 1u);  // Enter is refused like any other key
  EXPECT_TRUE(disks.reads.empty());
}

// The function knows no drive and caps nothing: 1440 KB stays at 2880 here, while the dialog cuts
// it to 2879 on a drive of 2880 sectors. The large amounts guard the arithmetic: 19999999980 does
// not fit in 32 bits, and 16777217 is the first whole number a float cannot hold.
TEST(DiskSizeDialog, LastSectorOfATypedSize) {
  const struct {
    double amount;
    bool megabytes;
    SectorBound last;
  } cases[] = {{360, false, {720, 0}},      {1440, false, {2880, 0}}, {1.44, true, {2880, 0}},
               {1.4, true, {2800, 0}},      {10.3, false, {20, 60}},  {0.01, false, {0, 2}},
               {9999999.99, true, {19999999980, 0}}, {8388608.5, false, {16777217, 0}}};
  for (const auto& k : cases) EXPECT_EQ(last_sector_for_size(k.amount, k.megabytes), k.last) << k.amount;
  // A negative size has no last sector. This empty result is distinct from zero, which is a valid
  // answer and reads sector 0.
  EXPECT_EQ(last_sector_for_size(-0.5, false), std::nullopt);
}

TEST(DiskSizeDialog, EscInTheNumberFieldAsksForTheUnitAgain) {
  FakeDisks disks;
  disks.read_size_failure = err::disk_media_error;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  c.key("k").key("4").esc();
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(c.text_at(14, 26, 28), "K  Kilobytes    M  Megabytes");
  EXPECT_EQ(c.text_at(12, 19, 42), "Is the size of the READ disk specified in;");
  EXPECT_EQ(cursor_col(c.screen()), 27);

  // The unit is asked anew: megabytes this time, though K came first.
  FakeDisks disks2;
  disks2.read_size_failure = err::disk_media_error;
  TestConsole c2;
  first_pass(c2, "A", false, "360", key::f2);
  // Both the unit and the digit typed before Esc must be forgotten. With K kept, 1.2 would give
  // {2, 40}; with the 4 kept, 41.2 MB would give 82400.
  c2.key("k").key("4").esc().key("m").type("1.2").enter();
  RunState state2;
  EXPECT_THROW(run_program(c2, disks2, disks2, state2), ScriptExhausted);
  EXPECT_EQ(state2.last_sector, (SectorBound{2400, 0}));
}

// Esc steps back one level at a time: from the number field to the unit question, and from there
// to the start screen, with the read drive still offered.
TEST(DiskSizeDialog, EscAtTheUnitQuestionRestarts) {
  FakeDisks disks;
  disks.read_size_failure = err::disk_media_error;
  TestConsole c;
  first_pass(c, "A", false, "10", key::f2);
  c.esc();
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(c.text_at(17, 56, 5), "[   ]");
  EXPECT_EQ(c.text_at(9, 23, 1), "A");
  EXPECT_EQ(c.row_text(9).find("CORRUPTED"), std::string::npos);
  // This cell lay inside the dialog, so its normal colour shows that the box was wiped.
  EXPECT_EQ(c.attr_at(12, 40), normal_attr);
  EXPECT_TRUE(disks.reads.empty());
  // No output file may exist yet, since the dialog comes before anything is written.
  EXPECT_TRUE(disks.files.empty());
}

// 40000 KB end at sector 80000, past what 16 bits can count; a counter of that width would wrap to
// 14464. The drive's size is unknown here, so the typed size is not capped.
TEST(DiskSizeDialog, ASizeBeyond65535SectorsIsReadToItsEnd) {
  FakeDisks disks;
  disks.read_size_failure = err::disk_media_error;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  c.key("k").type("40000").enter();
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, disks, state);
  EXPECT_EQ(disks.reads, sectors_up_to(80000));
  EXPECT_EQ(state.last_sector, (SectorBound{80000, 0}));
}

}  // namespace
}  // namespace torvek
