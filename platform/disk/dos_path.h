// A DOS file name as the logic passes it ("C:\TORVEK1.DAT", "B:LIKE-WOW.MAN",
// "\TORVEK*.DAT", "TORVEK1.DAT") split into its drive, the directories
// leading it and the last name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvek {

struct DosPath {
  std::optional<char> drive;         // upper case; none: the current drive
  std::vector<std::string> folders;  // below the drive's directory
  std::string name;
  bool climbs = false;  // a ".." that would leave the drive's directory
};

DosPath split_dos_path(std::string_view text);

// The host path of a name inside a drive's directory.
std::string host_path_in(const std::string& drive_directory, const DosPath& path);

// The host directory that holds the name.
std::string host_folder_in(const std::string& drive_directory, const DosPath& path);

}  // namespace torvek
