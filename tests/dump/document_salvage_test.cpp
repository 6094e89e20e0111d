// Salvage of whole disks of real documents and photos whose allocation
// tables and directory are wiped: with text only and one file per document,
// each document stored in one piece comes back as a file identical to it,
// a document in pieces as its pieces in files of their own, in disk order,
// and no file holds a byte of a photo. Each disk prints its tally beside
// that of a plain read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/document_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DiskStep;
using testing::DumpDrives;
using testing::StoredFile;

constexpr std::size_t sector_bytes = 512;

struct DiskPlan {
  const char* name;
  // mkfs.fat command for "$IMG", or "" for the fixture builder's 1.44 MB floppy.
  const char* mkfs;
  std::size_t documents;
  std::size_t largest_document;
  std::size_t photos;  // one after every few documents
  bool fragment;       // the last document is written into the gap a deleted photo left
};

void PrintTo(const DiskPlan& p, std::ostream* os) { *os << p.name; }

struct BuiltDisk {
  std::string reason;  // why it could not be built; "" when it was
  std::vector<StoredFile> files;
};

std::string doc_name(std::size_t i) { return "DOC" + std::to_string(i) + ".TXT"; }
std::string photo_name(std::size_t i) { return "IMG" + std::to_string(i) + ".JPG"; }

// Documents with photos among them. For a fragmented disk a small photo
// stands after the third document and a larger one after it; the small one
// is deleted before the last document, larger than it, is written, so that
// the document's first piece fills its gap and the rest comes after all.
std::vector<DiskStep> fill_steps(const DiskPlan& plan, const std::vector<std::string>& docs) {
  std::vector<DiskStep> steps;
  const std::size_t every = plan.photos == 0 ? docs.size() + 1 : std::max<std::size_t>(1, docs.size() / plan.photos);
  std::size_t photos = 0;
  const std::size_t before_last = plan.fragment ? docs.size() - 1 : docs.size();
  for (std::size_t i = 0; i < before_last; ++i) {
    steps.push_back({false, {doc_name(i), docs[i], true}});
    if (plan.fragment && i == 2) {
      steps.push_back({false, {"GAP.JPG", testing::photo_bytes(docs.back().size() / 3, 999), false}});
      steps.push_back({false, {"AFTER.JPG", testing::photo_bytes(30000, 998), false}});
    }
    if ((i + 1) % every == 0 && photos < plan.photos) {
      steps.push_back({false, {photo_name(photos), testing::photo_bytes(40000 + photos * 7001, photos + 1), false}});
      ++photos;
    }
  }
  if (plan.fragment) {
    steps.push_back({true, {"GAP.JPG", "", false}});
    steps.push_back({false, {doc_name(docs.size() - 1), docs.back(), true}});
  }
  return steps;
}

BuiltDisk build_disk(const DiskPlan& plan, const std::string& path, const std::string& work_dir) {
  const std::vector<std::string> docs = testing::real_documents(plan.documents, 700, plan.largest_document);
  if (docs.size() < plan.documents) return {"fewer than " + std::to_string(plan.documents) + " text files", {}};
  const std::vector<DiskStep> steps = fill_steps(plan, docs);
  BuiltDisk disk;
  for (const DiskStep& s : steps) {
    if (s.remove) {
      std::erase_if(disk.files, [&](const StoredFile& f) { return f.name == s.file.name; });
      continue;
    }
    disk.files.push_back(s.file);
  }
  if (plan.mkfs[0] == '\0') {
    std::vector<fixtures::FixtureFile> files;
    for (const StoredFile& f : disk.files) files.push_back({f.name, f.content});
    std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, files);
    fixtures::apply_damage(image, fixtures::FloppySize::mb1_44, fixtures::Damage::fats_zeroed);
    fixtures::apply_damage(image, fixtures::FloppySize::mb1_44, fixtures::Damage::root_directory_zeroed);
    fixtures::write_file(path, image);
    return disk;
  }
  disk.reason = testing::build_tool_disk(path, plan.mkfs, steps, work_dir);
  if (disk.reason.empty()) testing::wipe_tables_and_directory(path);
  return disk;
}

std::vector<std::string> dump_image(const DumpDrives& drives, std::uint64_t sectors, bool documents) {
  HostDisks disks(drives.map());
  testing::TestConsole console;
  console.key("x", static_cast<int>(sectors));  // the key that leaves the completion message
  const testing::ScreenRequest request{.read_drive = "A",
                            .target_drive = "C",
                            .max_kilobytes = 360,
                            .translate = "OFF",
                            .start_sector = 0,
                            .last_sector = SectorBound{sectors - 1, 0},
                            .text_only = documents,
                            .split = documents};
  EXPECT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  return drives.output_files();
}

class DocumentDisk : public ::testing::TestWithParam<DiskPlan> {};

TEST_P(DocumentDisk, GivesEveryDocumentAndNothingBinary) {
  const DiskPlan& plan = GetParam();
  DumpDrives drives;
  const BuiltDisk disk = build_disk(plan, drives.image, drives.dir.path());
  if (!disk.reason.empty()) return testing::skip_or_fail(disk.reason);
  const std::string image = fixtures::read_file(drives.image);
  const std::uint64_t sectors = image.size() / sector_bytes;
  const std::vector<std::string> boot = {image.substr(0, sector_bytes)};

  const std::vector<std::string> plain = dump_image(drives, sectors, false);
  std::vector<std::optional<std::string>> as_read;
  for (std::uint64_t n = 0; n < sectors; ++n) as_read.push_back(image.substr(n * sector_bytes, sector_bytes));
  EXPECT_EQ(plain, testing::expected_files(as_read, false, 720)) << "a read without the options changed";
  const testing::Tally before = testing::tally(plain, disk.files, boot);
  const std::vector<std::string> outputs = dump_image(drives, sectors, true);
  const testing::Tally after = testing::tally(outputs, disk.files, boot);

  std::size_t in_one_piece = 0, documents = 0;
  for (const StoredFile& f : disk.files) {
    if (!f.document) continue;
    ++documents;
    SCOPED_TRACE(f.name);
    const std::vector<testing::Extent> runs = testing::sector_runs(image, f.content);
    ASSERT_FALSE(runs.empty()) << "the document is not on the disk";
    in_one_piece += runs.size() == 1;
    // Each piece a file of its own, later pieces in later files.
    std::ptrdiff_t previous = -1;
    for (const std::string& piece : testing::pieces(f.content, runs)) {
      const auto found = std::find(outputs.begin(), outputs.end(), piece);
      ASSERT_NE(found, outputs.end()) << "a piece of " << piece.size() << " bytes is in no file of its own";
      EXPECT_GT(found - outputs.begin(), previous);
      previous = found - outputs.begin();
    }
  }
  EXPECT_EQ(after.whole_documents, static_cast<int>(in_one_piece));
  EXPECT_EQ(after.binary_outputs, 0);
  if (plan.fragment) {
    EXPECT_LT(in_one_piece, documents) << "the disk has no document in pieces";
  }
  std::printf("%s: %zu documents (%zu in one piece); text and split: %zu files, %d documents whole in a file "
              "of their own, %d files with binary bytes; plain read: %zu files, %d documents whole, %d files "
              "with binary bytes\n",
              plan.name, documents, in_one_piece, outputs.size(), after.whole_documents, after.binary_outputs,
              plain.size(), before.whole_documents, before.binary_outputs);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DocumentDisk,
    ::testing::Values(DiskPlan{"FixtureFloppy", "", 10, 60000, 3, false},
                      DiskPlan{"Floppy", "mkfs.fat -C \"$IMG\" 1440", 10, 60000, 3, false},
                      DiskPlan{"FloppyWithADocumentInPieces", "mkfs.fat -C \"$IMG\" 1440", 10, 60000, 3, true},
                      DiskPlan{"Fat16Disk32MB", "mkfs.fat -C -F 16 \"$IMG\" 32768", 40, 200000, 20, false},
                      DiskPlan{"Fat16Disk32MBWithADocumentInPieces", "mkfs.fat -C -F 16 \"$IMG\" 32768", 40, 200000,
                               20, true}),
    [](const ::testing::TestParamInfo<DiskPlan>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
