/*
 * Turns a sector number into a line naming its owner: the first request walks the disk and builds
 * an owner lookup from the result, and each request formats what that lookup answers.
 */
#include "browser/sector_owner_line.h"

#include "platform/base/figure_texts.h"
#include "platform/console/host_text.h"

namespace torvek {

std::string owner_line_text(const DiskFiles& disk, const SectorOwner& owner, std::size_t cells) {
  switch (owner.kind) {
    case OwnerKind::nothing:
      return "";
    case OwnerKind::metadata:
      return "File system metadata";
    case OwnerKind::free_space:
      return "Free space";
    case OwnerKind::file:
      break;
  }
  const FoundFile& file = disk.files[owner.file];
  const std::string prefix = "In ";
  const std::string suffix =
      (file.state == FileState::deleted ? " (deleted)" : "") + std::string(", from its byte ") + grouped(owner.offset);
  // The path takes what the rest leaves, shortened in its middle: both ends
  // of a path say most.
  const std::size_t room = cells > prefix.size() + suffix.size() ? cells - prefix.size() - suffix.size() : 0;
  // In 72 cells, with byte 1,024, the path gets 72 - 3 - 21 = 48; a deleted file's mark takes 10
  // more.
  return prefix + host_text(partition_path(disk, file), room) + suffix;
}

std::string SectorOwnerLine::text(std::uint64_t sector, std::size_t cells) {
  // Later calls reuse this walk, so files changed since then keep their old owners here.
  if (!disk_) {
    disk_ = walk_disk_files(device_, {.allocation = true});
    owners_ = std::make_unique<SectorOwners>(*disk_);
  }
  return owner_line_text(*disk_, owners_->owner_of(sector), cells);
}

}  // namespace torvek
