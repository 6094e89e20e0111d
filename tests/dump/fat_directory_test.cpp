// A FAT directory that survives the loss of the allocation tables: the
// boot sector and directory sectors of real images made by mkfs.fat and
// mcopy, read as the text-only read meets them, and whole disks where it
// cuts each document at its entry's size: documents that fill their last
// cluster and run straight into the next one, a short document written
// over the clusters of a longer deleted one, whose old text fills its
// slack, and deleted documents.
#include "dump/fat_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "dump/dump.h"
#include "dump/read_map.h"
#include "dump/read_report.h"
#include "dump/text_verdict.h"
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
constexpr std::size_t cluster_bytes = 2048;  // mkfs.fat's choice for 32 MB of FAT16, and a multiple of the others'
const char* const mkfs = "mkfs.fat -C -F 16 \"$IMG\" 32768";

std::string sector_of(const std::string& image, std::uint64_t n) { return image.substr(n * sector_bytes, sector_bytes); }

std::string text_of_size(std::size_t size, unsigned seed) {
  std::string s;
  for (unsigned i = 0; s.size() < size; ++i)
    s += "Minutes of meeting " + std::to_string(seed) + ", item " + std::to_string(i) + ": agreed.\r\n";
  s.resize(size);
  return s;
}

TEST(FatDirectory, NamesTheFilesOfARealRootDirectoryLiveAndDeleted) {
  testing::DumpDrives drives;
  const std::vector<DiskStep> steps = {{false, {"LETTER.TXT", text_of_size(3000, 1), true}},
                                       {false, {"NOTES", text_of_size(700, 2), true}},
                                       {false, {"OLD.DOC", text_of_size(5000, 3), true}},
                                       {true, {"OLD.DOC", "", true}}};
  const std::string reason = testing::build_tool_disk(drives.image, mkfs, steps, drives.dir.path());
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::string image = fixtures::read_file(drives.image);
  const std::optional<FatVolume> volume = fat_volume_at(0, sector_of(image, 0));
  ASSERT_TRUE(volume);
  // 4 reserved sectors, two tables of 64, 32 sectors of root directory.
  EXPECT_EQ(volume->data_start, 4u + 2 * 64 + 32);
  const std::vector<FatFileEntry> files = directory_files(sector_of(image, 4 + 2 * 64), *volume);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(entry_label(files[0]), "LETTER.TXT");
  EXPECT_EQ(files[0].size, 3000u);
  EXPECT_EQ(entry_label(files[1]), "NOTES");
  EXPECT_EQ(entry_label(files[2]), "?LD.DOC (deleted)");
  EXPECT_EQ(files[2].size, 5000u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(image.substr(files[i].first_sector * sector_bytes, 40), steps[i].file.content.substr(0, 40));
  }
  // The same layout seen at a partition's start: sector numbers move with it.
  EXPECT_EQ(fat_volume_at(2048, sector_of(image, 0))->data_start, 2048u + 4 + 2 * 64 + 32);
}

TEST(FatDirectory, AnythingButADirectorySectorNamesNothing) {
  const FatVolume volume{.data_start = 100, .sectors_per_cluster = 4, .clusters = 16000};
  std::string upper_case_text;
  while (upper_case_text.size() < sector_bytes) upper_case_text += "MINUTES OF THE MEETING, ITEM 4: AGREED.\r\n";
  upper_case_text.resize(sector_bytes);
  std::string random(sector_bytes, '\0');
  unsigned x = 99;
  for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  for (const std::string& s : {upper_case_text, random, std::string(sector_bytes, '\0')})
    EXPECT_TRUE(directory_files(s, volume).empty());
  EXPECT_FALSE(fat_volume_at(0, upper_case_text));
}

// A verdict of the judge, copied out before the next one.
struct Judged {
  TextAction action = TextAction::not_text;
  std::string bytes = "";  // keep_bytes: what is kept in the sector's place
  bool ends = false;
  std::string name = "";
};

// A floppy made by mkfs.fat with one document of `size` bytes on it, and
// a judge under --text --split that has met its boot and directory
// sectors, as a read from sector 0 does.
struct OneDocument {
  std::string reason;
  std::string image;
  std::string content;
  std::uint64_t first = 0;  // the document's first sector
  TextReading reading{.text_only = true, .split = true};

  Judged judge(std::uint64_t sector, std::string_view bytes) {
    const TextVerdict v = judge_text_sector(reading, sector, bytes);
    return {v.action, std::string(v.bytes), v.ends_document, std::string(v.document_name)};
  }
  std::string on_disk(std::uint64_t sector) const { return sector_of(image, sector); }
};

OneDocument one_document(const testing::DumpDrives& drives, std::size_t size) {
  OneDocument d;
  d.content = text_of_size(size, 4);
  d.reason = testing::build_tool_disk(drives.image, "mkfs.fat -C \"$IMG\" 1440",
                                      {{false, {"REPORT.TXT", d.content, true}}}, drives.dir.path());
  if (!d.reason.empty()) return d;
  d.image = fixtures::read_file(drives.image);
  d.judge(0, d.on_disk(0));
  const std::optional<FatVolume> volume = fat_volume_at(0, d.on_disk(0));
  for (std::uint64_t s = 1; volume && s < volume->data_start; ++s) {
    const std::vector<FatFileEntry> files = directory_files(d.on_disk(s), *volume);
    if (files.empty()) continue;
    d.judge(s, d.on_disk(s));
    d.first = files[0].first_sector;
    return d;
  }
  d.reason = "no directory sector names REPORT.TXT";
  return d;
}

// Text that lies on after a document, as a deleted one's does in slack.
std::string old_text(unsigned seed) { return text_of_size(sector_bytes, 100 + seed); }

// A document of whole sectors ends with its last one, all 512 bytes of it;
// the sector after it is not the document's, and keeps its own bytes.
TEST(FatDirectory, ADocumentOfWholeSectorsEndsWithItsLastOneWhole) {
  testing::DumpDrives drives;
  OneDocument d = one_document(drives, 2 * sector_bytes);
  if (!d.reason.empty()) return testing::skip_or_fail(d.reason);
  const Judged head = d.judge(d.first, d.on_disk(d.first));
  EXPECT_EQ(head.name, "REPORT.TXT");
  EXPECT_FALSE(head.ends);
  const Judged last = d.judge(d.first + 1, d.on_disk(d.first + 1));
  EXPECT_TRUE(last.ends);
  EXPECT_EQ(last.action == TextAction::keep_bytes ? last.bytes : d.on_disk(d.first + 1), d.content.substr(sector_bytes));
  const Judged after = d.judge(d.first + 2, old_text(1));
  EXPECT_EQ(after.action, TextAction::keep) << "cut to " << after.bytes.size() << " bytes";
  EXPECT_TRUE(after.name.empty());
}

// A sector of a document that could not be read (the engine skips it
// unjudged) ends the count of its entry: what follows is not cut at a size
// that no longer says where the document ends.
TEST(FatDirectory, AnUnreadableSectorEndsTheCountOfItsEntry) {
  testing::DumpDrives drives;
  OneDocument d = one_document(drives, 3000);
  if (!d.reason.empty()) return testing::skip_or_fail(d.reason);
  EXPECT_EQ(d.judge(d.first, d.on_disk(d.first)).name, "REPORT.TXT");
  d.judge(d.first + 1, d.on_disk(d.first + 1));
  // d.first + 2 cannot be read.
  for (std::uint64_t s = d.first + 3; s < d.first + 6; ++s) {
    const Judged j = d.judge(s, d.on_disk(s));
    EXPECT_NE(j.action, TextAction::keep_bytes) << "sector " << s - d.first << " cut to " << j.bytes.size();
    EXPECT_FALSE(j.ends) << "sector " << s - d.first;
  }
  const Judged after = d.judge(d.first + 6, old_text(2));
  EXPECT_EQ(after.action, TextAction::keep) << "cut to " << after.bytes.size() << " bytes";
  EXPECT_FALSE(after.ends);
}

// FAT32 keeps the high half of a file's first cluster in its entry: a
// file past cluster 65,535 is found where it lies, not 32 MiB lower.
TEST(FatDirectory, AFat32FilePastCluster65535IsFoundWhereItLies) {
  testing::DumpDrives drives;
  const std::string document = text_of_size(3000, 5);
  // One sector a cluster: a filler of 33 MiB puts the document past
  // cluster 65,535.
  const std::string reason = testing::build_tool_disk(
      drives.image, "mkfs.fat -C -F 32 -s 1 \"$IMG\" 81920",
      {{false, {"FILLER.BIN", testing::photo_bytes(33 * 1024 * 1024, 3), false}}, {false, {"REPORT.TXT", document, true}}},
      drives.dir.path());
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::string image = fixtures::read_file(drives.image);
  const std::optional<FatVolume> volume = fat_volume_at(0, sector_of(image, 0));
  ASSERT_TRUE(volume);
  EXPECT_TRUE(volume->fat32);
  // The root directory is the first cluster of the data.
  const std::vector<FatFileEntry> files = directory_files(sector_of(image, volume->data_start), *volume);
  const auto report = std::find_if(files.begin(), files.end(), [](const FatFileEntry& f) { return f.name == "REPORT.TXT"; });
  ASSERT_NE(report, files.end());
  EXPECT_GT(report->first_sector - volume->data_start + 2, 65535u) << "the fixture's document lies below cluster 65,536";
  EXPECT_EQ(sector_of(image, report->first_sector), document.substr(0, sector_bytes));
}

struct BuiltDisk {
  std::string reason;
  std::vector<StoredFile> documents;  // live and deleted, each as it lies on the disk
  std::vector<DiskStep> steps;
};

// Documents of whole clusters, one after another with no slack between
// them; a short document over a longer one deleted before it; two deleted
// documents of whole clusters between live ones.
BuiltDisk build(const std::string& path, const std::string& work_dir, const char* mkfs_command) {
  BuiltDisk disk;
  auto write = [&](const std::string& name, std::string content) {
    disk.steps.push_back({false, {name, content, true}});
    disk.documents.push_back({name, std::move(content), true});
  };
  auto remove = [&](const std::string& name, bool gone) {
    disk.steps.push_back({true, {name, "", true}});
    if (gone) std::erase_if(disk.documents, [&](const StoredFile& f) { return f.name == name; });
  };
  const std::vector<std::string> real = testing::real_documents(8, 3 * cluster_bytes, 60000);
  if (real.size() < 8) return {"fewer than 8 text files", {}, {}};
  for (std::size_t i = 0; i < 6; ++i) write("BLOCK" + std::to_string(i) + ".TXT", real[i].substr(0, real[i].size() / cluster_bytes * cluster_bytes));
  write("OLD.TXT", real[6]);
  write("AFTER.TXT", text_of_size(2 * cluster_bytes, 7));
  remove("OLD.TXT", true);
  write("NEW.TXT", text_of_size(1500, 8));
  write("GONE1.TXT", text_of_size(3 * cluster_bytes, 9));
  write("GONE2.TXT", text_of_size(cluster_bytes, 10));
  write("LAST.TXT", real[7].substr(0, real[7].size() / cluster_bytes * cluster_bytes));
  remove("GONE1.TXT", false);
  remove("GONE2.TXT", false);
  disk.reason = testing::build_tool_disk(path, mkfs_command, disk.steps, work_dir);
  return disk;
}

struct Salvage {
  std::vector<std::string> outputs;
  std::string report;                          // the read map's text
  std::map<std::string, std::string> named;  // the documents it names, and what their files hold
};

// The map's kept lines that name a document: the name, and the output
// file the document begins in.
std::map<std::string, std::string> named_files(const std::string& report) {
  std::map<std::string, std::string> named;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string f; std::getline(columns, f, '\t');) fields.push_back(f);
    if (fields.size() == 7 && fields[2] == "kept") named[fields[6]] = fields[3];
  }
  return named;
}

Salvage read_documents(const testing::DumpDrives& drives, std::uint64_t sectors, bool text_only = true) {
  HostDisks disks(drives.map());
  testing::TestConsole console;
  console.key("x", static_cast<int>(sectors));
  const testing::ScreenRequest request{.read_drive = "A", .target_drive = "C", .max_kilobytes = 360,
                                       .translate = "OFF", .start_sector = 0,
                                       .last_sector = SectorBound{sectors - 1, 0}, .text_only = text_only, .split = true};
  ReadMap map(drives.dir.path());
  EXPECT_EQ(testing::screen_dump(console, disks, request, {.watcher = &map}), ReadEnd::completed);
  const ReadOptions options = testing::read_options_of(request);
  Salvage salvage{drives.output_files(), report_text(ReportHeader{drives.image, drives.target, options, "now", ""}, map), {}};
  for (const auto& [name, file] : named_files(salvage.report))
    salvage.named[name] = fixtures::read_file(drives.target + "/" + file);
  return salvage;
}

int whole(const std::vector<std::string>& outputs, const std::vector<StoredFile>& documents) {
  return static_cast<int>(std::count_if(documents.begin(), documents.end(), [&](const StoredFile& f) {
    return std::find(outputs.begin(), outputs.end(), f.content) != outputs.end();
  }));
}

struct DiskKind {
  const char* name;
  const char* mkfs;
  // mtools writes a new file into the first free clusters, those of the
  // file deleted before it; on FAT32 it goes on from its last write.
  bool writes_over_deleted = true;
};

void PrintTo(const DiskKind& k, std::ostream* os) { *os << k.name; }

class FatDirectoryDisk : public ::testing::TestWithParam<DiskKind> {};

TEST_P(FatDirectoryDisk, CutsEveryDocumentAtItsEntrysSize) {
  testing::DumpDrives drives;
  const BuiltDisk disk = build(drives.image, drives.dir.path(), GetParam().mkfs);
  if (!disk.reason.empty()) return testing::skip_or_fail(disk.reason);
  std::string image = fixtures::read_file(drives.image);
  const std::uint64_t sectors = image.size() / sector_bytes;
  // The fixture is what it says: the short document lies over the old one.
  const auto new_doc = std::find_if(disk.documents.begin(), disk.documents.end(), [](const StoredFile& f) { return f.name == "NEW.TXT"; });
  const std::size_t at = image.find(new_doc->content);
  ASSERT_NE(at, std::string::npos);
  if (GetParam().writes_over_deleted) {
    ASSERT_NE(image[at + new_doc->content.size()], '\0') << "the new document's slack holds no old text";
  }

  testing::wipe_tables(drives.image);
  const Salvage salvage = read_documents(drives, sectors);
  const std::vector<std::string>& with_directory = salvage.outputs;
  // Without --text the directory cuts all the same, and every sector read
  // is kept: the boot sector and the directory in files of their own.
  const Salvage split_only = read_documents(drives, sectors, false);
  testing::wipe_tables_and_directory(drives.image);
  const std::vector<std::string> without = read_documents(drives, sectors).outputs;
  std::printf("%s with its directory: %zu documents (2 of them deleted); text and split: %zu files, %d "
              "documents whole in a file of their own; directory wiped as well: %zu files, %d whole\n",
              GetParam().name, disk.documents.size(), with_directory.size(), whole(with_directory, disk.documents), without.size(),
              whole(without, disk.documents));
  for (const StoredFile& f : disk.documents) {
    SCOPED_TRACE(f.name);
    EXPECT_NE(std::find(with_directory.begin(), with_directory.end(), f.content), with_directory.end())
        << "in no file of its own";
    // The map names the entry, a deleted one with its lost first letter
    // and a mark, at the file that holds the document.
    const bool deleted = f.name.starts_with("GONE");
    const std::string label = deleted ? "?" + f.name.substr(1) + " (deleted)" : f.name;
    const auto named = salvage.named.find(label);
    ASSERT_NE(named, salvage.named.end()) << salvage.report;
    EXPECT_TRUE(named->second == f.content) << "the map names another file";
    EXPECT_NE(std::find(split_only.outputs.begin(), split_only.outputs.end(), f.content), split_only.outputs.end())
        << "in no file of its own without --text";
  }
  EXPECT_LT(whole(without, disk.documents), static_cast<int>(disk.documents.size())) << "the disk needs no directory";
}

INSTANTIATE_TEST_SUITE_P(Disks, FatDirectoryDisk,
                         ::testing::Values(DiskKind{"Floppy", "mkfs.fat -C \"$IMG\" 1440"},
                                           DiskKind{"Fat16Disk32MB", mkfs},
                                           DiskKind{"Fat32Disk64MB", "mkfs.fat -C -F 32 \"$IMG\" 65536", false}),
                         [](const ::testing::TestParamInfo<DiskKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
