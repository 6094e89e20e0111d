// The walk and the reads by runs against images the real tools made: every
// file that was written is found at its path with its bytes, the deleted
// ones where the file system keeps them, and what a rescue map leaves
// unfinished is missing exactly where it lies in each file.
#include "files/disk_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "files/file_bytes.h"
#include "files/sector_owners.h"
#include "platform/disk/open_device.h"
#include "platform/disk/mapped_device.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/fs_images.h"
#include "tests/support/memory_device.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using fixtures::FsKind;
using fixtures::ImageFile;

std::unique_ptr<SectorDevice> open_image(const std::string& path) {
  DeviceOpen opened = open_sector_device(path, DriveKind::image);
  EXPECT_TRUE(opened.device) << path << ": " << opened.error;
  return std::move(opened.device);
}

// The bytes of `file` read by its runs, with holes as zeros.
std::string bytes_of(SectorDevice& device, const FoundFile& file, std::vector<ByteRange>* missing = nullptr) {
  std::string out(file.size, '\0');
  const FileRead read = read_file_bytes(device, file, [&](std::uint64_t at, std::string_view bytes) {
    EXPECT_LE(at + bytes.size(), out.size());
    out.replace(at, bytes.size(), bytes);
    return true;
  });
  if (missing) *missing = read.missing;
  return out;
}

const FoundFile* find(const DiskFiles& disk, const std::string& path, FileState state) {
  for (const FoundFile& f : disk.files)
    if (f.path == path && f.state == state) return &f;
  return nullptr;
}

// Files of the sizes that matter: one small enough to live inside an NTFS
// record, one of many clusters, one in a folder two deep, one empty.
std::vector<ImageFile> sample_files() {
  return {
      {"/small.txt", "a short letter\n"},
      {"/docs/report.txt", testing::patterned_bytes(300 * 1024 + 17, 1)},
      {"/docs/old/notes.txt", testing::patterned_bytes(5000, 2)},
      {"/empty.txt", ""},
      {"/gone.txt", testing::patterned_bytes(9000, 3), true},
  };
}

class EveryFileSystem : public ::testing::TestWithParam<FsKind> {
 protected:
  void SetUp() override {
    if (!testing::running_as_root()) return testing::skip_or_fail("the FUSE and loop file systems need root");
    const std::string why = fixtures::build_fs_image(GetParam(), dir_.file("disk.img"), megabytes(), sample_files(),
                                                     dir_.path());
    if (!why.empty()) return testing::skip_or_fail(why);
    device_ = open_image(dir_.file("disk.img"));
  }
  unsigned megabytes() const { return GetParam() == FsKind::fat32 ? 40 : 16; }

  testing::TempDir dir_;
  std::unique_ptr<SectorDevice> device_;
};

TEST_P(EveryFileSystem, FindsEveryLiveFileAtItsPathWithItsBytes) {
  if (!device_) return;
  const DiskFiles disk = walk_disk_files(*device_);
  ASSERT_EQ(disk.file_systems.size(), 1u);
  EXPECT_EQ(disk.file_systems[0].partition, 0);
  for (const ImageFile& f : sample_files()) {
    if (f.deleted) continue;
    const FoundFile* found = find(disk, f.path, FileState::live);
    ASSERT_NE(found, nullptr) << f.path;
    EXPECT_EQ(found->size, f.bytes.size()) << f.path;
    std::vector<ByteRange> missing;
    EXPECT_EQ(bytes_of(*device_, *found, &missing), f.bytes) << f.path;
    EXPECT_TRUE(missing.empty()) << f.path;
  }
  // Nothing of the file system's own (NTFS's $MFT, exFAT's bitmap, the
  // library's $MBR and $FAT1) is listed as a person's file.
  for (const FoundFile& f : disk.files) EXPECT_EQ(f.path.find('$'), std::string::npos) << f.path;
  EXPECT_EQ(std::count_if(disk.files.begin(), disk.files.end(),
                          [](const FoundFile& f) { return f.state == FileState::live; }),
            4);
}

TEST_P(EveryFileSystem, FindsTheDeletedFileWholeWhereTheFileSystemKeepsItsPlace) {
  if (!device_) return;
  const DiskFiles disk = walk_disk_files(*device_);
  const std::string gone = sample_files().back().bytes;
  std::vector<const FoundFile*> deleted;
  for (const FoundFile& f : disk.files)
    if (f.state == FileState::deleted && f.size == gone.size()) deleted.push_back(&f);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(bytes_of(*device_, *deleted[0]), gone);
  EXPECT_NE(deleted[0]->path.find(".txt"), std::string::npos) << deleted[0]->path;
}

// A map that leaves the second and third sectors of the report's third
// run of 4 KiB and the whole record of the small file unfinished.
TEST_P(EveryFileSystem, BytesOnSectorsTheMapLeavesUnfinishedAreMissingExactly) {
  if (!device_) return;
  const DiskFiles disk = walk_disk_files(*device_);
  const FoundFile* report = find(disk, "/docs/report.txt", FileState::live);
  ASSERT_NE(report, nullptr);
  const std::uint64_t file_offset = 8192 + 512;
  const std::uint64_t image_bytes = device_->sectors() * 512;
  std::uint64_t disk_offset = 0;
  for (const FileRun& run : report->runs)
    if (run.kind == RunKind::stored && run.file_offset <= file_offset && file_offset < run.file_offset + run.length)
      disk_offset = run.device_offset + (file_offset - run.file_offset);
  ASSERT_NE(disk_offset, 0u);
  RescueMap map = fresh_map(image_bytes);
  set_status(map, {0, image_bytes}, BlockStatus::finished);
  set_status(map, {disk_offset, 1024}, BlockStatus::bad_sector);
  MappedDevice mapped(open_image(dir_.file("disk.img")), map);

  std::vector<ByteRange> missing;
  const std::string read = bytes_of(mapped, *report, &missing);
  EXPECT_EQ(missing, (std::vector<ByteRange>{{file_offset, file_offset + 1024}}));
  const std::string wanted = sample_files()[1].bytes;
  // The image still holds the bytes there: they must not come back.
  EXPECT_EQ(read.substr(file_offset, 1024), std::string(1024, '\0'));
  EXPECT_EQ(read.substr(0, file_offset), wanted.substr(0, file_offset));
  EXPECT_EQ(read.substr(file_offset + 1024), wanted.substr(file_offset + 1024));

  const UnreadableBytes unreadable = [&](ByteRange r) {
    std::vector<ByteRange> out;
    if (r.begin < disk_offset + 1024 && disk_offset < r.end)
      out.push_back({std::max(r.begin, disk_offset), std::min(r.end, disk_offset + 1024)});
    return out;
  };
  EXPECT_EQ(missing_without_reading(*report, unreadable), missing);
}

// A disk that fails a whole request for one bad sector in it: only that
// sector is missing, however large the read that met it.
TEST_P(EveryFileSystem, ADeviceThatFailsWholeRequestsLosesOnlyTheBadSector) {
  if (!device_) return;
  const DiskFiles disk = walk_disk_files(*device_);
  const FoundFile* report = find(disk, "/docs/report.txt", FileState::live);
  ASSERT_NE(report, nullptr);
  const FileRun& run = report->runs.front();
  ASSERT_GE(run.length, 4096u);
  const std::uint64_t bad = run.device_offset / 512 + 5;
  std::ifstream in(dir_.file("disk.img"), std::ios::binary);
  testing::MemoryDevice failing(std::string((std::istreambuf_iterator<char>(in)), {}), {bad});
  failing.fail(testing::FailedRead::whole);
  std::vector<ByteRange> missing;
  const std::string read = bytes_of(failing, *report, &missing);
  const std::uint64_t at = run.file_offset + bad * 512 - run.device_offset;
  EXPECT_EQ(missing, (std::vector<ByteRange>{{at, at + 512}}));
  std::string wanted = sample_files()[1].bytes;
  wanted.replace(at, 512, std::string(512, '\0'));
  EXPECT_EQ(read, wanted);
  // The walk itself over such a disk still finds every file.
  EXPECT_EQ(walk_disk_files(failing).files.size(), disk.files.size());
}

TEST_P(EveryFileSystem, SaysWhoseEachSectorIs) {
  if (!device_) return;
  const DiskFiles disk = walk_disk_files(*device_, WalkOptions{.allocation = true});
  const FoundFile* report = find(disk, "/docs/report.txt", FileState::live);
  ASSERT_NE(report, nullptr);
  const SectorOwners owners(disk);
  const FileRun& last = report->runs.back();
  const std::uint64_t sector = (last.device_offset + last.length - 1) / 512;
  const SectorOwner owner = owners.owner_of(sector);
  EXPECT_EQ(owner.kind, OwnerKind::file);
  EXPECT_EQ(&disk.files[owner.file], report);
  EXPECT_EQ(owner.offset, last.file_offset + (sector * 512 - last.device_offset));
  // The boot sector is the file system's; the last sector of a disk this
  // empty is free (NTFS keeps a copy of its boot sector there).
  EXPECT_EQ(owners.owner_of(0).kind, OwnerKind::metadata);
  const std::uint64_t free_sector = disk.file_systems[0].bytes.end / 512 - (GetParam() == FsKind::ntfs ? 64 : 1);
  EXPECT_EQ(owners.owner_of(free_sector).kind, OwnerKind::free_space);
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryFileSystem,
                         ::testing::Values(FsKind::fat12, FsKind::fat16, FsKind::fat32, FsKind::exfat, FsKind::ntfs,
                                           FsKind::ext4),
                         [](const auto& info) { return std::string(fixtures::fs_kind_name(info.param)); });

// Two file systems in an MBR's partitions, a gap and a partition of no
// known kind between them.
TEST(PartitionedDisk, NumbersEachFileSystemByItsPartition) {
  testing::TempDir dir;
  const std::vector<ImageFile> first{{"/a.txt", "first\n"}};
  const std::vector<ImageFile> second{{"/b/c.txt", testing::patterned_bytes(3000, 4)}};
  std::string why = fixtures::build_fs_image(FsKind::fat16, dir.file("p1.img"), 16, first, dir.path());
  if (why.empty()) why = fixtures::build_fs_image(FsKind::ext4, dir.file("p3.img"), 8, second, dir.path() + "/stage");
  if (why.empty())
    why = fixtures::make_image(
        dir.file("disk.img"),
        {"truncate -s 40M \"$IMG\" && printf 'label: dos\\n2048,32768,6\\n34816,2048,83\\n36864,,83\\n' | sfdisk -q "
         "\"$IMG\" && dd if=" + fixtures::shell_quoted(dir.file("p1.img")) +
             " of=\"$IMG\" bs=512 seek=2048 conv=notrunc status=none && dd if=" +
             fixtures::shell_quoted(dir.file("p3.img")) + " of=\"$IMG\" bs=512 seek=36864 conv=notrunc status=none",
         {"sfdisk", "dd"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  const auto device = open_image(dir.file("disk.img"));
  const DiskFiles disk = walk_disk_files(*device, WalkOptions{.allocation = true});
  ASSERT_EQ(disk.file_systems.size(), 2u);
  EXPECT_EQ(disk.file_systems[0].partition, 1);
  EXPECT_EQ(disk.file_systems[1].partition, 3);
  EXPECT_EQ(disk.file_systems[1].bytes.begin, 36864u * 512);
  std::map<std::string, std::string> listed;
  for (const FoundFile& f : disk.files) listed[partition_path(disk, f)] = bytes_of(*device, f);
  EXPECT_EQ(listed["1:/a.txt"], "first\n");
  EXPECT_EQ(listed["3:/b/c.txt"], second[0].bytes);
  // The partition table is no file system's.
  EXPECT_EQ(SectorOwners(disk).owner_of(0).kind, OwnerKind::nothing);
}

TEST(NoFileSystem, GivesNothingForWipedOrShortDisks) {
  testing::TempDir dir;
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{512}, std::size_t{1} << 20}) {
    fixtures::write_file(dir.file("wiped.img"), testing::patterned_bytes(bytes, 9));
    const DiskFiles disk = walk_disk_files(*open_image(dir.file("wiped.img")));
    EXPECT_TRUE(disk.file_systems.empty()) << bytes;
    EXPECT_TRUE(disk.files.empty()) << bytes;
  }
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// A record freed and its name taken away, as a folder lost to damage
// leaves its files: found among the orphans, bytes and all.
TEST(Orphans, AFreedRecordNoNamePointsAtIsFoundWithItsBytes) {
  testing::TempDir dir;
  const std::string lost = testing::patterned_bytes(6000, 21);
  const std::vector<ImageFile> written{{"/docs/kept.txt", "kept\n"}, {"/docs/lost.txt", lost}};
  std::string why = fixtures::build_fs_image(FsKind::ext4, dir.file("disk.img"), 8, written, dir.path());
  if (why.empty())
    why = fixtures::make_image(dir.file("disk.img"), {"debugfs -w -R 'kill_file /docs/lost.txt' \"$IMG\" && "
                                                      "debugfs -w -R 'unlink /docs/lost.txt' \"$IMG\"",
                                                      {"debugfs"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  // The name stays in the folder's slack; its pointer to the record goes.
  std::ifstream in(dir.file("disk.img"), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), {});
  const std::size_t name = image.find("lost.txt");
  ASSERT_NE(name, std::string::npos);
  fixtures::write_bytes_at(dir.file("disk.img"), name - 8, std::string(4, '\0'));
  const auto device = open_image(dir.file("disk.img"));
  const DiskFiles disk = walk_disk_files(*device);
  std::vector<const FoundFile*> orphans;
  for (const FoundFile& f : disk.files)
    if (f.path.rfind("/$OrphanFiles/OrphanFile-", 0) == 0) orphans.push_back(&f);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0]->state, FileState::deleted);
  EXPECT_EQ(bytes_of(*device, *orphans[0]), lost);
  EXPECT_NE(find(disk, "/docs/kept.txt", FileState::live), nullptr);
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// ext4 keeps a small file inside its record (inline data); a damaged
// record can claim gigabytes of it, which the library would take and fill
// before the walk sees the claim.
TEST(InlineData, ASmallFileInItsRecordIsReadAndAHugeClaimCostsNoMemory) {
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  std::string why = fixtures::make_image(
      image, {"mkdir -p " + fixtures::shell_quoted(dir.file("tree")) + " && printf 'tiny inline\\n' > " +
                  fixtures::shell_quoted(dir.file("tree/small.txt")) + " && printf 'claims\\n' > " +
                  fixtures::shell_quoted(dir.file("tree/huge.txt")) + " && truncate -s 4M \"$IMG\" && mkfs.ext4 -q -F "
                  "-O inline_data -d " + fixtures::shell_quoted(dir.file("tree")) + " \"$IMG\" && debugfs -w -R 'sif "
                  "/huge.txt size 0x72727272' \"$IMG\"",
              {"mkfs.ext4", "debugfs"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  const auto device = open_image(image);
  const DiskFiles disk = walk_disk_files(*device);
  const FoundFile* small = find(disk, "/small.txt", FileState::live);
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(small->resident.has_value());
  EXPECT_EQ(bytes_of(*device, *small), "tiny inline\n");
  EXPECT_EQ(find(disk, "/huge.txt", FileState::live), nullptr);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB at the most";
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// A disc: Rock Ridge names, folders, nothing deleted.
TEST(Iso9660, FindsEveryFileAtItsPathWithItsBytes) {
  testing::TempDir dir;
  std::vector<ImageFile> written;
  for (const ImageFile& f : sample_files())
    if (!f.deleted) written.push_back(f);
  const std::string why = fixtures::build_fs_image(FsKind::iso9660, dir.file("disc.iso"), 0, written, dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const auto device = open_image(dir.file("disc.iso"));
  const DiskFiles disk = walk_disk_files(*device);
  ASSERT_EQ(disk.file_systems.size(), 1u);
  EXPECT_EQ(disk.file_systems[0].type, "iso9660");
  for (const ImageFile& f : written) {
    const FoundFile* found = find(disk, f.path, FileState::live);
    ASSERT_NE(found, nullptr) << f.path;
    std::vector<ByteRange> missing;
    EXPECT_EQ(bytes_of(*device, *found, &missing), f.bytes) << f.path;
    EXPECT_TRUE(missing.empty()) << f.path;
  }
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// A small NTFS file lives inside its record: with half of the record on a
// sector the map leaves unfinished, the file is missing whole or not
// found at all; its bytes never come from the half that was read.
TEST(NtfsResident, AFileInsideARecordWithAnUnreadableHalfIsNeverGivenItsBytes) {
  if (!testing::running_as_root()) return testing::skip_or_fail("ntfs-3g needs root");
  testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string why = fixtures::build_fs_image(FsKind::ntfs, image, 16, sample_files(), dir.path());
  if (!why.empty()) return testing::skip_or_fail(why);
  const DiskFiles whole = walk_disk_files(*open_image(image));
  const FoundFile* small = find(whole, "/small.txt", FileState::live);
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(small->resident.has_value());
  ASSERT_FALSE(small->resident->home.empty());
  const ByteRange record = small->resident->home.front();
  ASSERT_EQ(record.size(), 1024u);
  const std::uint64_t bytes = open_image(image)->sectors() * 512;
  RescueMap map = fresh_map(bytes);
  set_status(map, {0, bytes}, BlockStatus::finished);
  set_status(map, {record.begin + 512, 512}, BlockStatus::bad_sector);
  MappedDevice mapped(open_image(image), map);
  // The record as the walk found it, read now that half of it fails.
  EXPECT_EQ(read_file_bytes(mapped, *small, {}).missing, (std::vector<ByteRange>{{0, small->size}}));
  // A walk through the map: absent, or present and missing whole.
  const DiskFiles damaged = walk_disk_files(mapped);
  if (const FoundFile* seen = find(damaged, "/small.txt", FileState::live)) {
    std::vector<ByteRange> missing;
    EXPECT_EQ(bytes_of(mapped, *seen, &missing), std::string(seen->size, '\0'));
    EXPECT_EQ(total_bytes(missing), seen->size);
  }
  EXPECT_NE(find(damaged, "/docs/report.txt", FileState::live), nullptr);
}

}  // namespace
}  // namespace torvek
