// The names the file systems on a disk still give its sectors, as The
// Sleuth Kit's library reads them: for a sector that a file holds, the
// file's path and how many of its bytes follow from there in one piece on
// the disk. What a salvage asks of the files it does not read by name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/disk_files.h"
#include "files/sector_owners.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct FilePiece {
  // "docs/letter.txt" from the root ("2:/docs/letter.txt" where the disk
  // holds several file systems), "(deleted)" after a deleted file, and
  // "from its byte 4,096" where the piece does not begin the file.
  std::string label;
  std::uint64_t bytes = 0;  // of the file from the sector's start to the piece's end, or to the file's
};

class FileSystemNames {
 public:
  // Walks the file systems on `device`; none found gives no names.
  explicit FileSystemNames(SectorDevice& device);
  // What such a walk found.
  explicit FileSystemNames(DiskFiles disk);

  std::optional<FilePiece> piece_at(std::uint64_t sector) const;

 private:
  DiskFiles disk_;
  std::unique_ptr<SectorOwners> owners_;
};

}  // namespace torvek
