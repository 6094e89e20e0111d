#include "app/recovered_files.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "files/file_bytes.h"
#include <cstring>

namespace torvek {

namespace {

constexpr const char* deleted_folder = "deleted";

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

bool chosen(const RecoverChoice& choice, const FoundFile& file) {
  return file.state == FileState::live ? choice.live : choice.deleted;
}

// Bytes of the disk under the file's stored runs: what writing it takes
// at most from the bound.
std::uint64_t stored_bytes(const FoundFile& file) {
  std::uint64_t total = file.resident ? file.resident->bytes.size() : 0;
  for (const FileRun& run : file.runs)
    if (run.kind == RunKind::stored && run.file_offset < file.size)
      total += std::min(run.length, file.size - run.file_offset);
  return total;
}

// Writes what `read` gives at its offsets; the first failure's errno.
struct PieceWriter {
  int fd;
  int error = 0;
  std::uint64_t written = 0;
  std::uint64_t end = 0;  // of the last byte written

  bool operator()(std::uint64_t at, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        return false;
      }
      at += static_cast<std::uint64_t>(n);
      written += static_cast<std::uint64_t>(n);
      end = std::max(end, at);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
};

}  // namespace

SavedPlace saved_place(const DiskFiles& disk, const FoundFile& file, const std::vector<std::string>& reserved) {
  SavedPlace place;
  if (file.state == FileState::deleted) place.folders.push_back(deleted_folder);
  if (disk.file_systems.size() > 1)
    place.folders.push_back(std::to_string(disk.file_systems[file.file_system].partition));
  std::vector<std::string> parts = split_path(file.path);
  if (parts.empty()) parts.push_back("_");
  // A live root entry named as the program's own folders or report takes
  // its second name, so that nothing of the disk is mixed into them.
  if (place.folders.empty() && std::find(reserved.begin(), reserved.end(), parts[0]) != reserved.end())
    parts[0] = host_name(parts[0], 2);
  place.name = parts.back();
  parts.pop_back();
  place.folders.insert(place.folders.end(), parts.begin(), parts.end());
  return place;
}

Recovered recover_files(SectorDevice& device, const DiskFiles& disk, const RecoverChoice& choice, NamedTree& tree,
                        const RecoverProgress& progress) {
  Recovered out;
  // Live files hold at most the disk, and so do deleted ones: more comes
  // only from clusters claimed again and again by a damaged table.
  const std::uint64_t disk_bytes = device.sectors() * device_sector_bytes;
  std::uint64_t live_bytes = 0;
  std::uint64_t deleted_bytes = 0;
  std::uint64_t bytes = 0;
  const auto count = static_cast<std::size_t>(
      std::count_if(disk.files.begin(), disk.files.end(), [&](const FoundFile& f) { return chosen(choice, f); }));
  std::size_t done = 0;
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    const FoundFile& file = disk.files[i];
    if (!chosen(choice, file)) continue;
    std::uint64_t& spent = file.state == FileState::live ? live_bytes : deleted_bytes;
    const std::uint64_t takes = stored_bytes(file);
    if (takes > disk_bytes - std::min(spent, disk_bytes)) {
      out.skipped.push_back({partition_path(disk, file), "its clusters are claimed by other files too, and the " +
                                                             std::string(file.state == FileState::live ? "live" : "deleted") +
                                                             " files would hold more than the disk"});
      continue;
    }
    spent += takes;
    const SavedPlace place = saved_place(disk, file, choice.reserved);
    CreatedFile created = tree.create(place.folders, place.name);
    if (!created.fd.valid()) {
      out.failure = "cannot make " + partition_path(disk, file) + ": " + std::strerror(created.error);
      if (created.error == ENOSPC || created.error == EDQUOT || created.error == EMFILE) return out;
      out.skipped.push_back({partition_path(disk, file), out.failure});
      out.failure.clear();
      continue;
    }
    PieceWriter writer{created.fd.get()};
    const FileRead read = read_file_bytes(device, file, std::ref(writer));
    // What was not written is a hole: it reads as zeros.
    if (writer.error == 0 && writer.end != file.size && ::ftruncate(created.fd.get(), static_cast<off_t>(file.size)) != 0)
      writer.error = errno;
    if (writer.error == 0 && ::close(created.fd.release()) != 0) writer.error = errno;
    bytes += writer.written;
    if (writer.error != 0) {
      out.failure = "writing " + created.path + ": " + std::strerror(writer.error);
      out.files.push_back({i, created.path, {{0, file.size}}});
      return out;
    }
    out.files.push_back({i, std::move(created.path), read.missing});
    if (progress) progress(++done, count, bytes, writer.written);
  }
  return out;
}

}  // namespace torvek
