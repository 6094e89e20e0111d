// The line under the hex view's bytes that says whose the sector on
// display is, as the file systems on the disk tell it: a file and the
// byte of it the sector begins with, the file system's own structures, or
// its free space; nothing where no file system is known. The file systems
// are walked once, through the same device the browser reads, when the
// first line is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/disk_files.h"
#include "files/sector_owners.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// The text for `owner` in at most `cells` cells: "In /docs/letter.txt,
// from its byte 1,024", "File system metadata", "Free space", or "".
std::string owner_line_text(const DiskFiles& disk, const SectorOwner& owner, std::size_t cells);

class SectorOwnerLine {
 public:
  explicit SectorOwnerLine(SectorDevice& device) : device_(device) {}

  std::string text(std::uint64_t sector, std::size_t cells);

 private:
  SectorDevice& device_;
  std::optional<DiskFiles> disk_;
  std::unique_ptr<SectorOwners> owners_;
};

}  // namespace torvek
