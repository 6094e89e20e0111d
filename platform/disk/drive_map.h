// Which host path each drive letter A to G stands for, taken from the
// command line (LETTER=PATH), with the defaults: C is the current directory
// and the current drive, A and B are /dev/fd0 and /dev/fd1 when present.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace torvek {

inline constexpr int drive_count = 7;  // A to G

enum class DriveKind { none, image, block_device, directory };

struct Drive {
  std::string path;
  DriveKind kind = DriveKind::none;
  // Sector numbers that read as failed: a seam for tests of damaged disks.
  std::set<std::uint64_t> unreadable;
};

struct DriveMap {
  std::array<Drive, drive_count> drives{};  // index 0 is A
  char current = 'C';

  Drive& operator[](char letter) { return drives[letter - 'A']; }
  const Drive& operator[](char letter) const { return drives[letter - 'A']; }
};

struct DriveMapResult {
  std::optional<DriveMap> map;
  std::string error;  // one line for standard error when map is empty
};

// `args` are the LETTER=PATH arguments; `cwd` the directory drive C
// defaults to.
DriveMapResult parse_drive_map(const std::vector<std::string>& args, const std::string& cwd);

// Kind of drive a host path makes (after it was found to exist).
DriveKind kind_of_path(const std::string& path);

}  // namespace torvek
