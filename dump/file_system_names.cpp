#include "dump/file_system_names.h"

#include <algorithm>

#include "files/listed_text.h"
#include "platform/base/figure_texts.h"

namespace torvek {

namespace {

bool is_fat(const std::string& type) { return type.starts_with("fat"); }

}  // namespace

FileSystemNames::FileSystemNames(SectorDevice& device) : FileSystemNames(walk_disk_files(device)) {}

FileSystemNames::FileSystemNames(DiskFiles disk)
    : disk_(std::move(disk)), owners_(std::make_unique<SectorOwners>(disk_)) {}

std::optional<FilePiece> FileSystemNames::piece_at(std::uint64_t sector) const {
  const SectorOwner owner = owners_->owner_of(sector);
  if (owner.kind != OwnerKind::file) return std::nullopt;
  const FoundFile& file = disk_.files[owner.file];
  // A FAT volume's names are its directory entries, which the read takes
  // itself, with their long names and whether the file is live; the
  // library takes a live file whose table is wiped for a deleted one, and
  // a deleted file's clusters for the ones after its first.
  if (is_fat(disk_.file_systems[static_cast<std::size_t>(file.file_system)].type)) return std::nullopt;
  // The stored run that holds the sector: the piece goes on to its end.
  const auto run = std::find_if(file.runs.begin(), file.runs.end(), [&](const FileRun& r) {
    return r.kind == RunKind::stored && r.file_offset <= owner.offset && owner.offset < r.file_offset + r.length;
  });
  if (run == file.runs.end() || owner.offset >= file.size) return std::nullopt;
  // Paths from the root as a directory entry's folders are written; a
  // damaged or hostile name's tab, line feed or escape written out, so the
  // map keeps one line a run.
  std::string label = listed_text(partition_path(disk_, file));
  if (disk_.file_systems.size() < 2 && label.starts_with('/')) label.erase(0, 1);
  if (file.state == FileState::deleted) label += " (deleted)";
  if (owner.offset > 0) label += " from its byte " + grouped(owner.offset);
  return FilePiece{.label = std::move(label),
                   .bytes = std::min(run->file_offset + run->length, file.size) - owner.offset};
}

}  // namespace torvek
