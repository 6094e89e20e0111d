// Whether writing into a directory could change the disk being read. Each
// side is resolved to the things its bytes live in: whole disks (through
// partitions, mappings and loop devices, as the kernel's block device tree
// tells) and files (the image a loop device serves, the image a FUSE file
// system names as its source), and the two sides are refused when they
// share any one of them. A target's file system is found by its mount id,
// never by its device number, which btrfs and FUSE make up.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/disk/same_disk_tree.h"

namespace torvek {

struct Backing {
  enum class Kind { disk, file };
  Kind kind = Kind::disk;
  dev_t device = 0;  // the disk; for a file, the device it is on
  ino_t inode = 0;   // files only
  std::string name;  // "/dev/sdb", "/srv/card.img": for a person, not compared

  bool operator<(const Backing& o) const {
    return std::tie(kind, device, inode) < std::tie(o.kind, o.device, o.inode);
  }
};

using Backings = std::set<Backing>;

// What reading `source` (an image file or a block device) takes its bytes
// from: the file itself; the whole disks under a block device and the
// files its loop devices serve; for a file that a FUSE file system serves,
// also what reading that file system's source takes them from. The file
// system an image merely sits on is not among them: writing beside an
// image leaves its bytes alone.
Backings read_from(const std::string& source);

// What writing into the directory open at `directory_fd` lands on: the
// disks under its file system's device and its mount's source; a loop
// device's backing file and in turn what writing into that file lands on;
// likewise a file a mount names as its source (an image that ntfs-3g or
// another FUSE file system serves).
Backings written_onto(int directory_fd);
Backings written_onto(const std::string& directory);

// The first thing both sides share, by name; nothing when they share none
// or either side cannot be looked at.
std::optional<std::string> shared_backing(const Backings& read, const Backings& written);

// The same for a source and a directory by their paths.
std::optional<std::string> shared_disk(const std::string& source, const std::string& directory);

}  // namespace torvek
