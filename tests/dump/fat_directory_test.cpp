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
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "dump/dump.h"
#include "dump/read_map.h"
#include "dump/read_report.h"
#include "dump/text_verdict.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/document_disks.h"
#include "tests/dump/named_salvage.h"
#include "tests/dump/dump_test_support.h"
#include "tests/dump/text_corpus.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DiskStep;
using testing::NamedDocument;
using testing::Salvage;
using testing::expect_named;
using testing::read_documents;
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
      {{false, {"FILLER.BIN", std::string(33 * 1024 * 1024, '\x5A'), false}}, {false, {"REPORT.TXT", document, true}}},
      drives.dir.path());
  if (!reason.empty()) return testing::skip_or_fail(reason);
  // Only the sectors looked at are read from the 80 MiB image.
  std::ifstream image(drives.image, std::ios::binary);
  const auto sector_at = [&](std::uint64_t n) {
    std::string bytes(sector_bytes, '\0');
    image.seekg(static_cast<std::streamoff>(n * sector_bytes));
    image.read(bytes.data(), sector_bytes);
    return bytes;
  };
  const std::optional<FatVolume> volume = fat_volume_at(0, sector_at(0));
  ASSERT_TRUE(volume);
  EXPECT_TRUE(volume->fat32);
  // The root directory is the first cluster of the data.
  const std::vector<FatFileEntry> files = directory_files(sector_at(volume->data_start), *volume);
  const auto report = std::find_if(files.begin(), files.end(), [](const FatFileEntry& f) { return f.name == "REPORT.TXT"; });
  ASSERT_NE(report, files.end());
  EXPECT_GT(report->first_sector - volume->data_start + 2, 65535u) << "the fixture's document lies below cluster 65,536";
  EXPECT_EQ(sector_at(report->first_sector), document.substr(0, sector_bytes));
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

// ---- VFAT long names, and entries stored after their documents.

// A disk filled by mtools with names as a person gives them; each step a
// shell command on "$IMG".
struct MtoolsDisk {
  explicit MtoolsDisk(std::string folder) : work_dir(std::move(folder)) {}
  std::string work_dir;
  std::string commands{};
  int copies = 0;

  void copy(const std::string& path, const std::string& content) {
    const std::string host = work_dir + "/copy" + std::to_string(copies++);
    fixtures::write_file(host, content);
    commands += " && mcopy -i \"$IMG\" '" + host + "' '::" + path + "'";
  }
  void folder(const std::string& path) { commands += " && mmd -i \"$IMG\" '::" + path + "'"; }
  void remove(const std::string& path) { commands += " && mdel -i \"$IMG\" '::" + path + "'"; }
  std::string build(const std::string& image, const std::string& mkfs_command) const {
    return fixtures::make_image(image, {mkfs_command + commands, {"mkfs.fat", "mcopy", "mdel", "mmd"}});
  }
};

// The files the sectors of one directory name, read in order, each with
// the long-name slots the sector before left waiting.
std::vector<FatFileEntry> files_of_directory(const std::string& image, std::uint64_t first, std::uint64_t sectors,
                                             const FatVolume& volume) {
  std::vector<FatFileEntry> all;
  LongNameSlots slots;
  for (std::uint64_t n = first; n < first + sectors; ++n)
    for (FatFileEntry& f : directory_files(sector_of(image, n), volume, slots)) all.push_back(std::move(f));
  return all;
}

std::vector<std::string> labels_of(const std::vector<FatFileEntry>& files) {
  std::vector<std::string> labels;
  for (const FatFileEntry& f : files) labels.push_back(entry_label(f));
  return labels;
}

// The floppy's root directory: 14 sectors from sector 19.
constexpr std::uint64_t floppy_root = 19, floppy_root_sectors = 14;

TEST(FatLongNames, NameTheFilesOfARealDirectoryLiveDeletedAndAcrossItsSectors) {
  testing::DumpDrives drives;
  MtoolsDisk disk{drives.dir.path()};
  // Names of 14 to 26 characters take two slots and the short entry three:
  // the sixth name's slots begin in the root's first sector and its short
  // entry is in the second.
  const std::vector<std::string> names = {"Library audit.txt", "Minutes of May.txt",  "Größe und Maße.txt",
                                          "Old draft (2).txt", "Letter to Bob.txt",   "Across sectors.txt",
                                          "Notes.txt"};
  for (std::size_t i = 0; i < names.size(); ++i) disk.copy(names[i], text_of_size(700 + 100 * i, static_cast<unsigned>(i)));
  disk.remove("Old draft (2).txt");
  const std::string reason = disk.build(drives.image, "mkfs.fat -C \"$IMG\" 1440");
  if (!reason.empty()) return testing::skip_or_fail(reason);
  std::string image = fixtures::read_file(drives.image);
  const FatVolume volume = *fat_volume_at(0, sector_of(image, 0));
  // The fixture is what it says: a short entry in the second sector, the
  // slots of its name on both sides of the boundary.
  ASSERT_EQ(image.substr((floppy_root + 1) * sector_bytes + 32, 8), "ACROSS~1");
  EXPECT_EQ(labels_of(files_of_directory(image, floppy_root, floppy_root_sectors, volume)),
            (std::vector<std::string>{"Library audit.txt", "Minutes of May.txt", "Größe und Maße.txt",
                                      "Old draft (2).txt (deleted)", "Letter to Bob.txt", "Across sectors.txt",
                                      "Notes.txt"}));
  // Read alone, the second sector has only the end of the name: the short one.
  EXPECT_EQ(labels_of(directory_files(sector_of(image, floppy_root + 1), volume)),
            (std::vector<std::string>{"ACROSS~1.TXT", "Notes.txt"}));

  // A long name whose checksum is not its short entry's is another file's
  // (the short entry was written over): the short name stands. The first
  // entry's slots at 0 and 32, its short entry at 64.
  image[floppy_root * sector_bytes + 64 + 5] = 'X';
  // A slot lost from the middle of a long name leaves no name.
  image[floppy_root * sector_bytes + 4 * 32] = '\0';
  const std::vector<std::string> damaged = labels_of(files_of_directory(image, floppy_root, floppy_root_sectors, volume));
  ASSERT_GE(damaged.size(), 2u);
  EXPECT_EQ(damaged[0], "LIBRAX~1.TXT");
  EXPECT_EQ(damaged[1], "MINUTE~1.TXT");
}

TEST(FatLongNames, AreNotTakenFromSlotsAFileSystemWouldNotWrite) {
  // One slot, the whole name, with its checksum right: "a" and a byte the
  // case gives, then the NUL that ends it.
  auto directory_with = [](std::u16string name) {
    std::string sector(sector_bytes, '\0');
    std::string slot(32, '\xFF');
    slot[0] = '\x41';
    slot[11] = '\x0F', slot[12] = 0, slot[26] = slot[27] = 0;
    const std::size_t chars[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    name.push_back(0);
    for (std::size_t i = 0; i < name.size(); ++i) slot[chars[i]] = static_cast<char>(name[i] & 0xFF), slot[chars[i] + 1] = static_cast<char>(name[i] >> 8);
    std::string entry = "A       TXT";
    entry.resize(32, '\0');
    entry[0x1A] = 2, entry[0x1C] = 10;
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(entry[static_cast<std::size_t>(i)]));
    slot[13] = static_cast<char>(sum);
    sector.replace(0, 32, slot);
    sector.replace(32, 32, entry);
    return sector;
  };
  const FatVolume volume{.data_start = 100, .sectors_per_cluster = 1, .clusters = 2000};
  struct Case {
    const char* what;
    std::u16string name;
    const char* label;
  };
  for (const Case& c : {Case{"a plain name", u"a b.txt", "a b.txt"}, Case{"a Greek letter", u"a\u03A9.txt", "a\u03A9.txt"},
                        Case{"a letter beyond 16 bits", u"a\U0001F600.txt", "a\U0001F600.txt"},
                        Case{"a line feed", u"a\n.txt", "A.TXT"}, Case{"a tab", u"a\t.txt", "A.TXT"},
                        Case{"a slash", u"a/.txt", "A.TXT"}, Case{"a backslash", u"a\\.txt", "A.TXT"},
                        Case{"half a surrogate pair", std::u16string(u"a") + char16_t(0xD83D) + u".txt", "A.TXT"}}) {
    SCOPED_TRACE(c.what);
    const std::vector<FatFileEntry> files = directory_files(directory_with(c.name), volume);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(entry_label(files[0]), c.label);
  }
}

// Directory sectors of random names, long-name slots before short
// entries, their ordinals and checksums right or not, their characters any
// 16-bit values, read one after another with the slots carried: whatever
// they say, a label stays one line of at most a long name's length, and
// no byte outside the sector is read (the sanitizer build would see it).
TEST(FatLongNames, RandomSlotsGiveLabelsOfOneLine) {
  std::mt19937 random(34);
  const FatVolume volume{.data_start = 100, .sectors_per_cluster = 4, .clusters = 60000, .fat32 = true};
  auto checksum = [](const std::string& entry) {
    unsigned char sum = 0;
    for (std::size_t i = 0; i < 11; ++i) sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(entry[i]));
    return sum;
  };
  std::string stream;  // slots, across sector boundaries
  while (stream.size() < 20000 * sector_bytes) {
    std::string entry(32, '\0');
    for (std::size_t i = 0; i < 11; ++i) entry[i] = static_cast<char>('A' + random() % 26);
    entry[11] = ' ';
    entry[0x1A] = static_cast<char>(random() & 0xFF), entry[0x1B] = static_cast<char>(random() & 0x7F);
    entry[0x1C] = static_cast<char>(1 + random() % 200);
    const bool deleted = random() % 4 == 0;
    const int pieces = static_cast<int>(random() % 22);
    const unsigned char sum = random() % 4 == 0 ? static_cast<unsigned char>(random()) : checksum(entry);
    for (int k = pieces; k >= 1; --k) {
      std::string slot(32, '\0');
      for (std::size_t i = 0; i < 32; ++i) slot[i] = static_cast<char>(random() % 2 ? random() & 0xFF : random() % 0x60);
      slot[0] = static_cast<char>(deleted ? 0xE5 : (k == pieces ? 0x40 : 0) | (random() % 8 == 0 ? random() % 32 : k));
      slot[11] = '\x0F';
      slot[13] = static_cast<char>(sum);
      stream += slot;
    }
    if (deleted) entry[0] = '\xE5';
    stream += entry;
  }
  LongNameSlots slots;
  std::size_t named = 0;
  for (std::size_t at = 0; at + sector_bytes <= stream.size(); at += sector_bytes) {
    for (const FatFileEntry& f : directory_files(stream.substr(at, sector_bytes), volume, slots)) {
      const std::string label = entry_label(f);
      EXPECT_LE(label.size(), 4 * 255 + std::string(" (deleted)").size());
      EXPECT_EQ(label.find_first_of(std::string("\n\r\t\0", 4)), std::string::npos) << label;
      named += !f.long_name.empty();
    }
  }
  EXPECT_GT(named, 0u) << "no random name was taken";
}

// Documents in a folder stored after them: a large file takes the first
// clusters, the folder comes after it; the file deleted, the documents
// copied into the folder fill its clusters, before the folder's own. The
// folder grows into a second cluster, the first free one after them, which
// only the table leads to. The large file's bytes stay in the slack of the
// documents' last sectors.
struct FolderAfterDocuments {
  std::string reason;
  std::vector<std::string> contents;  // the five documents and a short one
};

FolderAfterDocuments build_folder_after_documents(const testing::DumpDrives& drives, char stale) {
  MtoolsDisk disk{drives.dir.path()};
  FolderAfterDocuments built{"", testing::real_documents(5, 1500, 30000)};
  if (built.contents.size() < 5) return {"fewer than 5 text files", {}};
  std::size_t room = 0;
  for (const std::string& d : built.contents) room += (d.size() / sector_bytes + 1) * sector_bytes;
  disk.copy("PAD.BIN", std::string(room + 4 * sector_bytes, stale));
  disk.folder("Reports");
  disk.remove("PAD.BIN");
  for (std::size_t i = 0; i < built.contents.size(); ++i)
    disk.copy("Reports/Quarterly report " + std::to_string(i + 1) + ".txt", built.contents[i]);
  built.contents.push_back(built.contents[0].substr(0, 900));
  disk.copy("Reports/SHORT.TXT", built.contents.back());
  built.reason = disk.build(drives.image, "mkfs.fat -C \"$IMG\" 1440");
  if (!built.reason.empty()) return built;
  const std::string image = fixtures::read_file(drives.image);
  const std::size_t folder = image.find(".          \x10"), fifth = image.find("QUARTE~5TXT");
  if (folder == std::string::npos || fifth == std::string::npos || fifth / sector_bytes == folder / sector_bytes)
    built.reason = "mtools put the folder elsewhere than in two clusters";
  for (const std::string& d : built.contents)
    if (image.find(d) > std::min(folder, fifth)) built.reason = "a document lies after its entry";
  return built;
}

TEST(FatLongNames, AWalkFromTheRootNamesAndCutsDocumentsStoredBeforeTheirFolder) {
  testing::DumpDrives drives;
  const FolderAfterDocuments disk = build_folder_after_documents(drives, 'p');
  if (!disk.reason.empty()) return testing::skip_or_fail(disk.reason);
  const std::uint64_t sectors = fixtures::read_file(drives.image).size() / sector_bytes;
  // The table leads the walk to both clusters of the folder: every name is
  // known before the read, and cuts its document out of the stale bytes.
  expect_named(read_documents(drives, sectors),
               disk.contents, {{"Reports/Quarterly report 1.txt"}, {"Reports/Quarterly report 2.txt"},
                               {"Reports/Quarterly report 3.txt"}, {"Reports/Quarterly report 4.txt"},
                               {"Reports/Quarterly report 5.txt"}, {"Reports/SHORT.TXT"}});
  // With the tables wiped the walk reads the folder's first cluster only;
  // the read meets the second after the documents, without the slots of
  // the name that begins in the first: the map names their documents by
  // the short names, uncut.
  testing::wipe_tables(drives.image);
  expect_named(read_documents(drives, sectors),
               disk.contents, {{"Reports/Quarterly report 1.txt"}, {"Reports/Quarterly report 2.txt"},
                               {"Reports/Quarterly report 3.txt"}, {"Reports/Quarterly report 4.txt"},
                               {"QUARTE~5.TXT", false}, {"SHORT.TXT", false}});
}

TEST(FatLongNames, AFolderTheReadMeetsAfterItsDocumentsNamesThemInTheMap) {
  testing::DumpDrives drives;
  const FolderAfterDocuments disk = build_folder_after_documents(drives, '\0');
  if (!disk.reason.empty()) return testing::skip_or_fail(disk.reason);
  // No walk reaches the folder with the root wiped; each document ends in
  // NUL slack, a file of its own, which the map names once the read has
  // met the folder.
  testing::wipe_tables_and_directory(drives.image);
  expect_named(read_documents(drives, fixtures::read_file(drives.image).size() / sector_bytes), disk.contents,
               {{"Quarterly report 1.txt"}, {"Quarterly report 2.txt"}, {"Quarterly report 3.txt"},
                {"Quarterly report 4.txt"}, {"QUARTE~5.TXT"}, {"SHORT.TXT"}});
}

TEST(FatLongNames, AWalkGoesOnIntoTheNextClusterOfAFolderWhereTheTableIsWiped) {
  testing::DumpDrives drives;
  MtoolsDisk disk{drives.dir.path()};
  // Empty files fill the folder's first cluster without data of their own;
  // the documents' entries go into its second, the next cluster on.
  disk.folder("Letters");
  for (int i = 0; i < 20; ++i) disk.copy("Letters/EMPTY" + std::to_string(i) + ".TXT", "");
  const std::vector<std::string> contents = {text_of_size(1200, 21), text_of_size(2500, 22)};
  disk.copy("Letters/Letter to the bank.txt", contents[0]);
  disk.copy("Letters/Letter to the school.txt", contents[1]);
  const std::string reason = disk.build(drives.image, "mkfs.fat -C \"$IMG\" 1440");
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::string image = fixtures::read_file(drives.image);
  const std::size_t folder = image.find(".          \x10"), entry = image.find("LETTER~1TXT");
  ASSERT_EQ(entry / sector_bytes, folder / sector_bytes + 1) << "the entries are not in the folder's second cluster";
  testing::wipe_tables(drives.image);
  expect_named(read_documents(drives, image.size() / sector_bytes), contents,
               {{"Letters/Letter to the bank.txt"}, {"Letters/Letter to the school.txt"}});
}

TEST(FatLongNames, AWalkStopsAtTheNextFolderWhereTheTableIsWiped) {
  testing::DumpDrives drives;
  MtoolsDisk disk{drives.dir.path()};
  // Two folders of one cluster each, one after the other, the first full:
  // the cluster after it is the second's own, not more of the first.
  disk.folder("Bank");
  disk.folder("School");
  for (int i = 0; i < 14; ++i) disk.copy("Bank/EMPTY" + std::to_string(i) + ".TXT", "");
  const std::vector<std::string> contents = {text_of_size(1700, 42)};
  disk.copy("School/Letter to the school.txt", contents[0]);
  const std::string reason = disk.build(drives.image, "mkfs.fat -C \"$IMG\" 1440");
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::string image = fixtures::read_file(drives.image);
  ASSERT_EQ(image.substr(34 * sector_bytes, 12), ".          \x10") << "the second folder is not in the next cluster";
  testing::wipe_tables(drives.image);
  expect_named(read_documents(drives, image.size() / sector_bytes), contents,
               {{"School/Letter to the school.txt"}});
}

TEST(FatLongNames, ALiveFileNamesTheClustersADeletedOneHadBeforeIt) {
  testing::DumpDrives drives;
  MtoolsDisk disk{drives.dir.path()};
  // The deleted file's entry is in a folder the walk reads after the root,
  // where the live one that was given its clusters is.
  disk.folder("Old");
  disk.copy("Old/Draft of the contract.txt", text_of_size(9000, 31));
  disk.remove("Old/Draft of the contract.txt");
  const std::string contract = text_of_size(3000, 32);
  disk.copy("Contract.txt", contract);
  const std::string reason = disk.build(drives.image, "mkfs.fat -C \"$IMG\" 1440");
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::string image = fixtures::read_file(drives.image);
  // The fixture is what it says: the two entries name one first cluster.
  const std::size_t live = image.find("CONTRACTTXT"), deleted = image.find("\xE5RAFTO~1TXT");
  ASSERT_NE(live, std::string::npos);
  ASSERT_NE(deleted, std::string::npos);
  ASSERT_EQ(image.substr(live + 0x1A, 2), image.substr(deleted + 0x1A, 2));
  testing::wipe_tables(drives.image);
  expect_named(read_documents(drives, image.size() / sector_bytes), {contract}, {{"Contract.txt"}});
}

}  // namespace
}  // namespace torvek
