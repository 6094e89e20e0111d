// The full-screen read with the document options of the command line:
// the setup screen lists them with the drives, and F2 gives each document
// of a wiped floppy a file of its own and leaves its photo out.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/program.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "tests/app/program_script.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::TestConsole;

// Drives the full-screen program with scripted keys on a console held in memory, then looks at the
// text on its screen and the files in the target folder. The letters made here carry their number
// in every line, so no two are alike and a mix-up shows. A script that runs out of keys throws,
// and both tests use that to leave the program at a known point.
std::string letter(int n, std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += "Letter " + std::to_string(n) + ", line " + std::to_string(i) + ": the roof needs mending.\r\n";
  return text;
}

std::string photo(std::size_t size) {
  std::mt19937 random(4);
  // The length is given because the bytes contain zeros: without it the string would end before
  // the first zero and keep 4 of the 11 bytes. The random filler after it has a fixed seed, so
  // every run gets the same photo.
  std::string bytes = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
  while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

std::vector<std::string> outputs(const std::string& dir) {
  std::vector<std::string> files;
  for (int n = 1; fs::exists(dir + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
    files.push_back(fixtures::read_file(dir + "/TORVEK" + std::to_string(n) + ".DAT"));
  return files;
}

TEST(DocumentRead, EachLetterInAFileOfItsOwnAndThePhotoLeftOut) {
  testing::TempDir dir;
  const std::string image = dir.file("floppy.img"), target = dir.file("out");
  fs::create_directory(target);
  const std::vector<std::string> letters = {letter(1, 40), letter(2, 7), letter(3, 90)};
  std::string disk = fixtures::build_floppy(
      fixtures::FloppySize::mb1_44,
      {{"ONE.TXT", letters[0]}, {"PHOTO.JPG", photo(30000)}, {"TWO.TXT", letters[1]}, {"THREE.TXT", letters[2]}});
  // Both kinds of damage are done before the image is written, so the program never sees the file
  // names or the cluster chains.
  fixtures::apply_damage(disk, fixtures::FloppySize::mb1_44, fixtures::Damage::fats_zeroed);
  fixtures::apply_damage(disk, fixtures::FloppySize::mb1_44, fixtures::Damage::root_directory_zeroed);
  fixtures::write_file(image, disk);
  DriveMap map;
  map['A'] = Drive{image, DriveKind::image, {}};
  map['C'] = Drive{target, DriveKind::directory, {}};
  map.current = 'C';

  RunState state;
  state.read.text_only = true;
  state.read.split = true;
  TestConsole c;
  testing::first_pass(c, "A", false, "360", key::f2);
  HostDisks disks(map);
  EXPECT_THROW(run_program(c, disks, disks, state), testing::ScriptExhausted);  // at the completion message
  EXPECT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  // Comparing whole lists checks number, order and contents at once; a file made from the photo
  // would be one too many.
  EXPECT_EQ(outputs(target), letters);
  EXPECT_EQ(c.text_at(6, 30, 48), "OPTIONS:        TEXT ONLY, ONE FILE PER DOCUMENT");
}

TEST(DocumentRead, TheSetupScreenListsTheOptionsWithTheDrives) {
  testing::TempDir dir;
  DriveMap map;
  // This image is never created, since the test needs no more than the setup screen.
  map['A'] = Drive{dir.file("none.img"), DriveKind::image, {}};
  map.current = 'A';
  RunState state;
  state.read.split = true;
  TestConsole c;  // no keys: the dialog's first wait ends the run
  HostDisks disks(map);
  EXPECT_THROW(run_program(c, disks, disks, state), testing::ScriptExhausted);
  EXPECT_EQ(c.text_at(20, 3, 16), "options  --split");
}

}  // namespace
}  // namespace torvek
