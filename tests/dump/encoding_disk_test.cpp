// Whole disks of documents in two encodings, UTF-8 and word-processor text
// with bit 7 on the last letter of each word, among photos whose data holds
// the kinds of junk that look like text (a stretch of 0xFF, one repeated
// UTF-8 letter, a PNG's last bytes alone before the slack), written by
// mkfs.fat and mcopy, then the allocation tables and the directory wiped.
// With text only and one file per document, every document comes back as
// a file of its own that reads right (UTF-8 as written, the word-processor
// text with bit 7 cleared), and no file holds anything else. Each disk
// prints its tally with and without --translate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/document_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/dump/text_corpus.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DiskStep;
using testing::StoredFile;

constexpr std::size_t sector_bytes = 512;

// Whether every byte beyond ASCII is part of a well-formed UTF-8 sequence.
bool is_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

bool fits(const std::string& doc, std::size_t most) {
  return doc.size() >= 700 && doc.size() <= most && doc.size() % sector_bytes != 0;
}

// Real documents with letters beyond ASCII in UTF-8, each different.
std::vector<std::string> utf8_documents(std::size_t count, std::size_t most) {
  std::vector<std::string> docs;
  for (std::string& text : testing::copyright_texts()) {
    if (docs.size() == count) break;
    if (testing::has_high_byte(text) && is_utf8(text) && fits(text, most) &&
        std::find(docs.begin(), docs.end(), text) == docs.end())
      docs.push_back(std::move(text));
  }
  return docs;
}

// Real documents in ASCII as a word processor stores them.
std::vector<std::string> word_processor_documents(std::size_t count, std::size_t most) {
  std::vector<std::string> docs;
  for (auto source : {testing::licence_texts(), testing::copyright_texts()}) {
    for (const std::string& text : source) {
      if (docs.size() == count) return docs;
      if (testing::has_high_byte(text)) continue;
      std::string doc = testing::word_processor_form(text);
      if (fits(doc, most) && std::find(docs.begin(), docs.end(), doc) == docs.end()) docs.push_back(std::move(doc));
    }
  }
  return docs;
}

// Photo bytes with junk at sector boundaries (files start on one): a
// stretch of 0xFF with a byte here and there (a blank among them), a sector of one repeated
// three-byte unit, and a last sector of only a PNG's last three bytes.
std::string junk_photo(std::size_t sectors, unsigned seed) {
  std::string photo = testing::photo_bytes(sectors * sector_bytes, seed);
  std::string ff(sector_bytes, '\xFF');
  for (std::size_t i = 41; i < ff.size(); i += 67) ff[i] = static_cast<char>(0x11 + i % 40);
  std::string triples;
  while (triples.size() < sector_bytes) triples += "\xE9\xB4\xAD";
  triples.resize(sector_bytes);
  photo.replace(3 * sector_bytes, sector_bytes, ff);
  photo.replace(4 * sector_bytes, sector_bytes, ff);
  photo.replace(7 * sector_bytes, sector_bytes, triples);
  return photo + "B`\x82";
}

struct EncodingPlan {
  const char* name;
  std::size_t utf8, bit7, photos;
};

void PrintTo(const EncodingPlan& p, std::ostream* os) { *os << p.name; }

struct EncodingDisk {
  std::string reason;              // why it could not be built; "" when it was
  std::vector<StoredFile> wanted;  // each document as a reader wants it back, and the photos
};

EncodingDisk build(const EncodingPlan& plan, const std::string& path, const std::string& work_dir) {
  const std::vector<std::string> utf8 = utf8_documents(plan.utf8, 60000);
  const std::vector<std::string> bit7 = word_processor_documents(plan.bit7, 60000);
  if (utf8.size() < plan.utf8 || bit7.size() < plan.bit7) return {"too few text files for the documents", {}};
  EncodingDisk disk;
  std::vector<DiskStep> steps;
  auto add = [&](StoredFile on_disk, StoredFile wanted) {
    steps.push_back({false, std::move(on_disk)});
    disk.wanted.push_back(std::move(wanted));
  };
  const std::size_t documents = plan.utf8 + plan.bit7;
  std::size_t next_utf8 = 0, next_bit7 = 0, photos = 0;
  for (std::size_t i = 0; i < documents; ++i) {
    // The two encodings take turns while both last.
    const bool take_utf8 = next_utf8 < utf8.size() && (i % 2 == 0 || next_bit7 == bit7.size());
    const std::string name = "DOC" + std::to_string(i) + ".TXT";
    if (take_utf8) {
      add({name, utf8[next_utf8], true}, {name, utf8[next_utf8], true});
      ++next_utf8;
    } else {
      add({name, bit7[next_bit7], true}, {name, testing::bit7_cleared(bit7[next_bit7]), true});
      ++next_bit7;
    }
    if (photos < plan.photos && (i + 1) % (documents / plan.photos) == 0) {
      const std::string photo = junk_photo(20 + photos * 7, static_cast<unsigned>(photos + 1));
      const std::string photo_name = "IMG" + std::to_string(photos++) + ".PNG";
      add({photo_name, photo, false}, {photo_name, photo, false});
    }
  }
  disk.reason = testing::build_tool_disk(path, "mkfs.fat -C -F 16 \"$IMG\" 32768", steps, work_dir);
  if (disk.reason.empty()) testing::wipe_tables_and_directory(path);
  return disk;
}

std::vector<std::string> read_documents(const testing::DumpDrives& drives, std::uint64_t sectors, bool translate) {
  HostDisks disks(drives.map());
  testing::TestConsole console;
  console.key("x", static_cast<int>(sectors));  // the key that leaves the completion message
  const testing::ScreenRequest request{.read_drive = "A",
                            .target_drive = "C",
                            .max_kilobytes = 360,
                            .translate = translate ? "ON" : "OFF",
                            .start_sector = 0,
                            .last_sector = SectorBound{sectors - 1, 0},
                            .text_only = true,
                            .split = true};
  EXPECT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  return drives.output_files();
}

class EncodingDiskTest : public ::testing::TestWithParam<EncodingPlan> {};

TEST_P(EncodingDiskTest, GivesEveryDocumentAloneAndReadingRight) {
  const EncodingPlan& plan = GetParam();
  testing::DumpDrives drives;
  const EncodingDisk disk = build(plan, drives.image, drives.dir.path());
  if (!disk.reason.empty()) return testing::skip_or_fail(disk.reason);
  const std::string image = fixtures::read_file(drives.image);
  const std::uint64_t sectors = image.size() / sector_bytes;
  const std::vector<std::string> boot = {image.substr(0, sector_bytes)};
  const std::size_t documents = plan.utf8 + plan.bit7;

  const std::vector<std::string> outputs = read_documents(drives, sectors, false);
  const testing::Tally t = testing::tally(outputs, disk.wanted, boot);
  const std::vector<std::string> translated = read_documents(drives, sectors, true);
  const testing::Tally tt = testing::tally(translated, disk.wanted, boot);
  std::printf("%s: %zu UTF-8 and %zu bit-7 documents, %zu photos; text and split: %zu files, %d documents whole "
              "and reading right, %d files with photo bytes; with --translate as well: %zu files, %d whole, %d with "
              "photo bytes\n",
              plan.name, plan.utf8, plan.bit7, plan.photos, outputs.size(), t.whole_documents, t.binary_outputs,
              translated.size(), tt.whole_documents, tt.binary_outputs);
  EXPECT_EQ(t.whole_documents, static_cast<int>(documents));
  EXPECT_EQ(outputs.size(), documents) << "a file holds no document";
  EXPECT_EQ(t.binary_outputs, 0);
  // --translate clears bit 7 of every byte, UTF-8 letters too.
  EXPECT_EQ(tt.whole_documents, static_cast<int>(plan.bit7));
}

INSTANTIATE_TEST_SUITE_P(Disks, EncodingDiskTest,
                         ::testing::Values(EncodingPlan{"MixedUtf8AndBit7", 10, 10, 5},
                                           EncodingPlan{"Bit7Only", 0, 14, 4}),
                         [](const ::testing::TestParamInfo<EncodingPlan>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
