// The host's words on the blank rows of the check messages, for each kind
// of drive a letter can stand for.
#include <gtest/gtest.h>

#include "app/check_notes.h"

namespace torvek {
namespace {

// One drive of each kind the notes have words for; nothing keeps the defaults and stands for a
// letter without a drive.
const DriveInfo image{DriveKind::image, "build/sample.img", 2880};
const DriveInfo device{DriveKind::block_device, "/dev/sdb", 31'116'288};
const DriveInfo folder{DriveKind::directory, "out/", std::nullopt};
const DriveInfo nothing{};

TEST(CheckNotes, ATargetThatTakesNoFilesSaysWhatItIsAndWhy) {
  const struct {
    DriveInfo info;
    std::string what, why;
  } cases[] = {
      {image, "B: the image file build/sample.img", "the files go into a folder, not into an image file"},
      {device, "B: the device /dev/sdb", "the files go into a folder, not onto a device"},
      {folder, "B: the folder out/", "no file can be created in this folder"},
      {nothing, "B: no drive for this letter", "give it a folder on the command line: B=FOLDER"},
  };
  for (const auto& k : cases) {
    // The empty reason leaves the folder case with the general wording; the next test passes one
    // from the host.
    const CheckNotes notes = target_notes('B', k.info, "", 53);
    EXPECT_EQ(notes.what, k.what);
    EXPECT_EQ(notes.why, k.why);
  }
}

TEST(CheckNotes, AFolderThatRefusedTheFilesGivesTheHostsReason) {
  EXPECT_EQ(target_notes('C', folder, "Read-only file system", 53).why,
            "Read-only file system: no file can be created in it");
}

TEST(CheckNotes, AReadDriveWithoutSectorsFitsTheNarrowBox) {
  const CheckNotes in_folder = read_drive_notes('C', folder, 27);
  EXPECT_EQ(in_folder.what, "C: the folder out/");
  EXPECT_EQ(in_folder.why, "a folder has no sectors");
  // Both texts expected here are exactly 27 characters long, so one more letter in either would no
  // longer fit the width passed in.
  const CheckNotes without = read_drive_notes('D', nothing, 27);
  EXPECT_EQ(without.what, "D: no drive for this letter");
  EXPECT_EQ(without.why, "give one: D=IMAGE or DEVICE");
}

TEST(CheckNotes, TheSameDiskUnderTwoLettersNamesTheDiskBeingRead) {
  // The drive being read comes first, the target second. With the same letter twice, the reason no
  // longer names another drive.
  const CheckNotes two = same_drive_notes('A', 'C', folder, 47);
  EXPECT_EQ(two.what, "C: the folder out/");
  EXPECT_EQ(two.why, "it lies on the disk of drive A, which is read");
  EXPECT_EQ(same_drive_notes('A', 'A', image, 47).why, "a disk that is read is never written to");
}

TEST(CheckNotes, ALongPathIsShortenedInTheMiddleToTheBox) {
  const DriveInfo deep{DriveKind::directory, "/home/ann/salvage/of/the/year/2026/out", std::nullopt};
  const std::string what = drive_words('C', deep, 27);
  // The words before the path take 14 cells, which leaves 13: five from the front of the path,
  // three dots and five from its end.
  EXPECT_EQ(what, "C: the folder /home...6/out");
  EXPECT_EQ(what.size(), 27u);
  // 14 cells hold just the words before the path, and 1 and 5 not even those; the limit must hold
  // all the same.
  for (std::size_t cells : {1u, 5u, 14u}) EXPECT_LE(drive_words('C', deep, cells).size(), cells);
}

}  // namespace
}  // namespace torvek
