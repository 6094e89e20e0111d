#include "tests/app/fake_disks.h"

#include "platform/console/failure.h"

namespace torvek::testing {

namespace {

void raise_once(std::optional<int>& failure) {
  if (!failure) return;
  const int number = *failure;
  failure.reset();
  raise_failure(number);
}

}  // namespace

std::string fake_sector(std::uint64_t n) {
  std::string s(sector_size, ' ');
  for (int i = 0; i < sector_size; ++i) s[i] = static_cast<char>('a' + (n * 7 + i) % 26);
  s[0] = static_cast<char>(0x80 | ('A' + n % 26));
  s[1] = 26;
  s[2] = static_cast<char>(n & 0xFF);
  s[3] = static_cast<char>(n >> 8);
  return s;
}

std::size_t FakeDisks::read_sector(std::string_view drive, std::string& buffer, std::uint64_t sector) {
  if (drive.empty() || drive[0] != read_letter || buffer.size() < sector_size) return 0;
  reads.push_back(sector);
  buffer.replace(0, sector_size, fake_sector(sector));
  return sector_size;
}

DriveSize FakeDisks::read_drive_size(std::string_view drive) {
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

void FakeDisks::open_output(std::string_view path) {
  raise_once(open_failure);
  open_ = std::string(path);
  files[*open_].clear();
}

void FakeDisks::append(std::string_view bytes) {
  raise_once(append_failure);
  if (open_) files[*open_] += bytes;
}

void FakeDisks::delete_files(std::string_view, NameRule) {
  if (files.empty()) raise_failure(err::file_not_found);
  files.clear();
}

}  // namespace torvek::testing
