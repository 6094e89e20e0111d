// An NTFS volume made by mkntfs, its small files written by ntfscp: the
// data of a small file lives inside its file record, behind the record's
// header and with the record's check value over the last two bytes of each
// sector. A text-only read with one file per document gives each of them
// back whole in a file of its own, as it does a larger file stored in
// clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/dump/text_corpus.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

constexpr std::size_t sector_bytes = 512;

std::string lines(const std::string& line, std::size_t size) {
  std::string s;
  for (int i = 1; s.size() < size; ++i) s += std::to_string(i) + ". " + line + "\n";
  s.resize(size - 1);
  return s + "\n";
}

struct SmallFile {
  std::string name;
  std::string on_disk;
  std::string wanted;  // as a reader wants it back
};

std::vector<SmallFile> small_files() {
  const std::string wp = testing::word_processor_form(lines("Please send the invoice to the new address", 420));
  return {
      {"NOTE.TXT", "Buy milk.\nCall the garage.\n", "Buy milk.\nCall the garage.\n"},
      {"GRUSS.TXT", lines("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, bis Montag.", 200), ""},
      // Across the boundary of the record's two sectors, over the check
      // value at the end of the first.
      {"LIST.TXT", lines("Dear Sir, the order of the 3rd of May", 450), ""},
      {"LETTER.TXT", lines("Se\xC3\xB1or Jos\xC3\xA9, su pedido est\xC3\xA1 listo.", 550), ""},
      {"MEMO.TXT", wp, testing::bit7_cleared(wp)},
      // Too large for its record: stored in clusters, as on any disk.
      {"REPORT.TXT", lines("The quarterly figures are enclosed with this report", 6000), ""},
  };
}

TEST(NtfsVolume, GivesEverySmallFileBackWhole) {
  testing::DumpDrives drives;
  std::vector<SmallFile> files = small_files();
  std::string commands = "truncate -s 16M \"$IMG\" && mkntfs -F -q -Q \"$IMG\"";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].wanted.empty()) files[i].wanted = files[i].on_disk;
    const std::string host = drives.dir.file("file" + std::to_string(i));
    fixtures::write_file(host, files[i].on_disk);
    commands += " && ntfscp \"$IMG\" '" + host + "' /" + files[i].name;
  }
  const std::string reason = fixtures::make_image(drives.image, {commands, {"truncate", "mkntfs", "ntfscp"}});
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::uint64_t sectors = fixtures::read_file(drives.image).size() / sector_bytes;

  HostDisks disks(drives.map());
  testing::TestConsole console;
  console.key("x", static_cast<int>(sectors));
  const testing::ScreenRequest request{.read_drive = "A", .target_drive = "C", .max_kilobytes = 360, .translate = "OFF",
                            .start_sector = 0, .last_sector = SectorBound{sectors - 1, 0}, .text_only = true,
                            .split = true};
  ASSERT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  const std::vector<std::string> outputs = drives.output_files();
  int whole = 0;
  for (const SmallFile& f : files) {
    const bool found = std::find(outputs.begin(), outputs.end(), f.wanted) != outputs.end();
    EXPECT_TRUE(found) << f.name << " is in no file of its own";
    whole += found;
  }
  std::printf("NTFS volume: %zu text files, %d whole in a file of their own, %zu files\n", files.size(), whole,
              outputs.size());
}

}  // namespace
}  // namespace torvek
