// libFuzzer target for the file-system reader: the input is a small disk
// image (the seeds are FAT, NTFS and ext4 images the tools made, with a
// few files), its last byte choosing a stride of sectors that fail every
// read. The walk, every file's read by its runs, the listing's text and
// the owners of the sectors must hold their promises on whatever the
// mutations make of the file systems. Any crash, sanitizer report, hang
// or broken invariant ends the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/disk_files.h"
#include "files/file_bytes.h"
#include "files/listed_text.h"
#include "files/sector_owners.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// The input's bytes as a disk; every `stride`th sector fails its reads
// whole, as a damaged disk fails a request.
class InputDevice : public torvek::SectorDevice {
 public:
  InputDevice(const std::uint8_t* data, std::size_t size, unsigned stride)
      : data_(data), size_(size), stride_(stride) {}
  std::uint64_t sectors() const override { return (size_ + 511) / 512; }
  std::size_t block_size() const override { return 512; }
  torvek::DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    for (std::size_t i = 0; i < count; ++i)
      if (stride_ > 1 && (first + i) % stride_ == 0) return {0, 5};
    const std::uint64_t begin = first * 512;
    if (begin >= size_) return {0, 0};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count * 512, size_ - begin));
    std::memcpy(out, data_ + begin, n);
    return {n, 0};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  unsigned stride_;
};

void check_ranges(const std::vector<torvek::ByteRange>& ranges, std::uint64_t size) {
  std::uint64_t at = 0;
  for (const torvek::ByteRange& r : ranges) {
    check(r.begin >= at && r.begin < r.end && r.end <= size);
    at = r.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned stride = size == 0 ? 0 : data[size - 1] % 64;
  InputDevice device(data, size, stride);
  const torvek::DiskFiles disk = torvek::walk_disk_files(device, {.allocation = true});
  const std::uint64_t disk_bytes = device.sectors() * 512;
  for (const torvek::FoundFile& file : disk.files) {
    check(file.file_system >= 0 && static_cast<std::size_t>(file.file_system) < disk.file_systems.size());
    check(!file.path.empty() && file.path[0] == '/');
    check(file.size <= disk_bytes);
    const std::string listed = torvek::listed_text(torvek::partition_path(disk, file));
    for (const char c : listed) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    std::uint64_t given = 0;
    const torvek::FileRead read = torvek::read_file_bytes(device, file, [&](std::uint64_t at, std::string_view bytes) {
      check(at + bytes.size() <= file.size);
      given += bytes.size();
      return true;
    });
    check_ranges(read.missing, file.size);
    check(given <= file.size * 2);  // runs may overlap on a damaged disk, never beyond that
    const auto nothing_unreadable = [](torvek::ByteRange) { return std::vector<torvek::ByteRange>{}; };
    check_ranges(torvek::missing_without_reading(file, nothing_unreadable), file.size);
  }
  const torvek::SectorOwners owners(disk);
  for (std::uint64_t sector = 0; sector < device.sectors(); sector += 7) {
    const torvek::SectorOwner owner = owners.owner_of(sector);
    if (owner.kind == torvek::OwnerKind::file) {
      check(owner.file < disk.files.size());
      check(owner.offset < disk.files[owner.file].size);
    }
  }
  return 0;
}
