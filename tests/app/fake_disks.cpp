/*
 * Answers the disk questions and hands out the read device and the output target, all over the
 * state of one FakeDisks. A test presets sizes and failures in its fields and finds there the
 * sectors read and the bytes written, even after the target is gone. Output passes from open_file
 * through append to close_file, which reports the size reached. Device and target refer back to
 * the FakeDisks, so it must outlive them.
 */
#include "tests/app/fake_disks.h"

#include <algorithm>

#include "platform/base/failure.h"
#include "tests/support/memory_device.h"

namespace torvek::testing {

namespace {

void raise_once(std::optional<int>& failure) {
  if (!failure) return;
  // Cleared before the raise, so that the same operation succeeds when tried again.
  const int number = *failure;
  failure.reset();
  raise_failure(number);
}

// The target drive's files in the map of the disks, durable at their close.
class FakeTarget : public OutputTarget {
 public:
  FakeTarget(FakeDisks& disks, char letter) : disks_(disks), path_(1, letter) {}
  const std::string& path() const override { return path_; }
  void clear_old_files() override {
    raise_once(disks_.find_first_failure);
    disks_.files.clear();
  }
  std::uint64_t room() override {
    const Geometry& g = disks_.target_geometry;
    // Taken from the geometry alone: files already written do not lessen it. A negative cluster
    // count gives 0, not a huge unsigned number.
    return static_cast<std::uint64_t>(std::max(0, int{g.free_clusters} * int{g.sectors_per_cluster})) * sector_size;
  }
  void open_file(int number, const std::string& name) override {
    raise_once(disks_.open_failure);
    open_ = path_ + ":\\" + name;
    number_ = number;
    disks_.files[open_].clear();
  }
  void append(std::string_view bytes) override {
    raise_once(disks_.append_failure);
    if (!open_.empty()) disks_.files[open_] += bytes;
  }
  void close_file() override {
    // A second close, or finish after a close, tells nothing twice.
    if (open_.empty()) return;
    if (told_) told_(FileDurable{number_, disks_.files[open_].size(), 0});
    open_.clear();
  }
  void finish() override { close_file(); }
  void on_durable(std::function<void(const FileDurable&)> told) override { told_ = std::move(told); }

 private:
  FakeDisks& disks_;
  std::string path_;
  std::string open_;
  int number_ = 0;
  std::function<void(const FileDurable&)> told_;
};

}  // namespace

// The read drive: the in-memory device over the generated sectors, as
// many as a sector number holds, telling the size the disks say; each
// sector read recorded in the disks' list.
std::unique_ptr<SectorDevice> FakeDisks::open_device(char letter) {
  if (letter != read_letter) raise_failure(err::device_unavailable);
  auto device = std::make_unique<MemoryDevice>(UINT64_MAX / device_sector_bytes, fake_sector);
  // Asked anew each time, so a later change of read_size shows; an unknown size is told as 0. It
  // does not limit the reads.
  device->told_sectors = [this] { return read_size.sectors.value_or(0); };
  device->before_read = [this](std::uint64_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) reads.push_back(first + i);
  };
  return device;
}

std::unique_ptr<OutputTarget> FakeDisks::open_target(char letter) { return std::make_unique<FakeTarget>(*this, letter); }

std::string fake_sector(std::uint64_t n) {
  std::string s(sector_size, ' ');
  for (int i = 0; i < sector_size; ++i) s[i] = static_cast<char>('a' + (n * 7 + i) % 26);
  s[0] = static_cast<char>(0x80 | ('A' + n % 26));
  s[1] = 26;
  // The low 16 bits of the number, low byte first: sector 300 has 0x2C, then 1. Sectors below
  // 65536 therefore all differ.
  s[2] = static_cast<char>(n & 0xFF);
  s[3] = static_cast<char>(n >> 8);
  return s;
}

DriveSize FakeDisks::read_drive_size(std::string_view drive) {
  // Another drive gets an empty size and leaves the preset failure waiting for the read drive.
  if (drive.empty() || drive[0] != read_letter) return DriveSize{};
  if (read_size_failure) {
    const int number = *read_size_failure;
    read_size_failure.reset();
    raise_failure(number, read_size_reason);
  }
  return read_size;
}

Geometry FakeDisks::geometry(std::string_view) { return target_geometry; }

int FakeDisks::find_first(std::string_view, NameRule) {
  raise_once(find_first_failure);
  return files.empty() ? 0 : -1;
}

int FakeDisks::write_probe(std::string_view) {
  ++probes;
  return probe_result;
}

void FakeDisks::delete_files(std::string_view, NameRule) {
  // Unlike clear_old_files, which accepts an empty map.
  if (files.empty()) raise_failure(err::file_not_found);
  files.clear();
}

}  // namespace torvek::testing
