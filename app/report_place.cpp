/*
 * Decides whether a report may go to a given path, answering with an empty string for yes and one
 * line of reason for no. What the path alone can rule out is checked first, then the path and its
 * folder are held against each drive in turn, and the first problem found is returned.
 */
#include "app/report_place.h"

#include <filesystem>
#include <optional>

#include "dump/dump.h"
#include "platform/disk/atomic_file.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/plain_file.h"
#include "platform/disk/same_disk.h"

namespace torvek {

namespace {

namespace fs = std::filesystem;

// A bare name such as "map.txt" has an empty parent, which becomes "." so that the later checks
// get a folder they can look up.
std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string drive_problem(const std::string& report, const std::string& folder, const Drive& d) {
  switch (d.kind) {
    case DriveKind::image:
    case DriveKind::block_device:
      if (same_file(report, d.path)) return "the report " + report + " is the disk being read";
      if (const std::optional<std::string> shared = shared_disk(d.path, folder))
        return "the report " + report + " would be written onto the disk being read (" + d.path + ", through " + *shared + ")";
      return "";
    case DriveKind::directory:
      // Both must hold: another name in the target folder is accepted, and so is an output file's
      // name in a different folder.
      if (same_file(folder, d.path) && is_output_file_name(fs::path(report).filename().string()))
        return "the report " + report + " would take the name of an output file in " + d.path;
      return "";
    case DriveKind::none:
      return "";
  }
  return "";
}

}  // namespace

std::string report_place_problem(const std::string& report, std::span<const Drive> drives) {
  // This has to come before the path checks, which would take "-" for a file of that name in the
  // current folder.
  if (report == standard_output_report) return "";
  const std::string folder = folder_of(report);
  if (!is_directory(folder)) return "the folder of the report " + report + " does not exist";
  // Renaming over it would replace a device node, a FIFO or a link with a
  // plain file (as root, /dev/null itself); a link is never followed.
  if (const std::string kind = plain_name_problem(report); !kind.empty())
    return "the report " + report + " is " + kind + ", not a regular file";
  for (const Drive& d : drives)
    if (std::string problem = drive_problem(report, folder, d); !problem.empty()) return problem;
  return "";
}

}  // namespace torvek
