// Names in the salvage from the file systems The Sleuth Kit's library
// reads: on exFAT, NTFS and ext4 images made by their own tools, each
// document of a text-only read that splits is named in the map by its path
// from the root, and its file cut at the file's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "dump/file_system_names.h"

#include "tests/dump/document_disks.h"
#include "tests/dump/named_salvage.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/fs_images.h"
#include "tests/support/skip.h"

namespace torvek {
namespace {

using fixtures::FsKind;
using fixtures::ImageFile;

constexpr std::size_t sector_bytes = 512;

struct Kind {
  const char* name;
  FsKind kind;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class NamedFileSystems : public ::testing::TestWithParam<Kind> {};

TEST_P(NamedFileSystems, NameEachDocumentByItsPath) {
  testing::DumpDrives drives;
  // Documents larger than an NTFS record holds, so that each has clusters
  // of its own, and one that ends a cluster's first sector short.
  const std::vector<std::string> real = testing::real_documents(4, 5000, 60000);
  if (real.size() < 4) return testing::skip_or_fail("fewer than 4 text files");
  const std::vector<ImageFile> files = {{"/Letters/Letter to the bank.txt", real[0]},
                                        {"/Letters/Minutes of May.txt", real[1]},
                                        {"/notes.txt", real[2]},
                                        {"/Old/draft.txt", real[3], true}};
  const std::string work = drives.dir.file("work");
  std::filesystem::create_directory(work);
  const std::string reason = fixtures::build_fs_image(GetParam().kind, drives.image, 16, files, work);
  if (!reason.empty()) return testing::skip_or_fail(reason);
  const std::uint64_t sectors = fixtures::read_file(drives.image).size() / sector_bytes;
  const testing::Salvage salvage = testing::read_documents(drives, sectors);
  // The deleted one too: NTFS keeps its runs in the freed record, exFAT its
  // first cluster and size in the freed entry, and debugfs leaves the
  // extents of what it removes.
  testing::expect_named(salvage, real,
                        {{"Letters/Letter to the bank.txt"}, {"Letters/Minutes of May.txt"}, {"notes.txt"},
                         {"Old/draft.txt (deleted)"}});
}

// A file in two pieces on the disk, and a deleted one with a tab and a
// line feed in its name on another file system: each piece names its
// document to the piece's end, the second from the byte it begins with,
// and a name stays one field of one line; a FAT volume's files are left
// to its directory entries.
TEST(FileSystemPieces, EndWhereThePieceEnds) {
  DiskFiles disk;
  disk.file_systems.resize(3);
  disk.file_systems[0].partition = 1, disk.file_systems[0].type = "ext4";
  disk.file_systems[1].partition = 2, disk.file_systems[1].type = "ntfs";
  disk.file_systems[2].partition = 3, disk.file_systems[2].type = "fat16";
  disk.files.resize(3);
  disk.files[0].path = "/docs/report.txt";
  disk.files[0].size = 10000;
  disk.files[0].runs = {{.file_offset = 0, .device_offset = 100 * sector_bytes, .length = 4096},
                        {.file_offset = 4096, .device_offset = 300 * sector_bytes, .length = 8192}};
  disk.files[1].file_system = 1;
  disk.files[1].path = "/old\tdraft\n.txt";  // a hostile disk's name
  disk.files[1].state = FileState::deleted;
  disk.files[1].size = 700;
  disk.files[1].runs = {{.file_offset = 0, .device_offset = 500 * sector_bytes, .length = 1024}};
  disk.files[2].file_system = 2;
  disk.files[2].path = "/LETTER.TXT";
  disk.files[2].size = 900;
  disk.files[2].runs = {{.file_offset = 0, .device_offset = 600 * sector_bytes, .length = 1024}};
  const FileSystemNames names(std::move(disk));
  struct Case {
    std::uint64_t sector;
    std::optional<std::string> label;
    std::uint64_t bytes;
  };
  for (const Case& c : {Case{100, "1:/docs/report.txt", 4096}, Case{103, "1:/docs/report.txt from its byte 1,536", 2560},
                        Case{300, "1:/docs/report.txt from its byte 4,096", 5904},
                        Case{310, "1:/docs/report.txt from its byte 9,216", 784},
                        Case{500, "2:/old\\x09draft\\x0a.txt (deleted)", 700}, Case{200, std::nullopt, 0},
                        Case{600, std::nullopt, 0}}) {
    SCOPED_TRACE(c.sector);
    const std::optional<FilePiece> piece = names.piece_at(c.sector);
    ASSERT_EQ(piece.has_value(), c.label.has_value());
    if (!piece) continue;
    EXPECT_EQ(piece->label, *c.label);
    EXPECT_EQ(piece->bytes, c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, NamedFileSystems,
                         ::testing::Values(Kind{"Exfat", FsKind::exfat}, Kind{"Ntfs", FsKind::ntfs}, Kind{"Ext4", FsKind::ext4}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
