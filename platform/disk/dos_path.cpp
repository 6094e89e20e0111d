/*
 * Splits a DOS name into drive, folders and last name, and joins the latter two onto a host
 * directory. The joining functions do not look at `climbs`, so callers must test it first.
 */
#include "platform/disk/dos_path.h"

#include "platform/base/letter_case.h"

namespace torvek {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// "c:\A\.\B.TXT" gives drive C, folder A and name B.TXT; a text that ends in a separator leaves
// the name empty.
DosPath split_dos_path(std::string_view text) {
  DosPath path;
  if (text.size() >= 2 && text[1] == ':') {
    path.drive = upper_case_letter(text[0]);
    text.remove_prefix(2);
  }
  std::string part;
  for (const char c : text) {
    if (!is_separator(c)) {
      part += c;
      continue;
    }
    // The drive's directory is its root: "." stays there and ".." has
    // nowhere to go.
    if (part == "..") path.climbs = true;
    if (!part.empty() && part != "." && part != "..") path.folders.push_back(part);
    part.clear();
  }
  // The loop checks parts closed by a separator; the last part has none.
  if (part == "..") path.climbs = true;
  path.name = part;
  return path;
}

std::string host_folder_in(const std::string& drive_directory, const DosPath& path) {
  std::string folder = drive_directory;
  for (const std::string& f : path.folders) folder += "/" + f;
  return folder;
}

std::string host_path_in(const std::string& drive_directory, const DosPath& path) {
  return host_folder_in(drive_directory, path) + "/" + path.name;
}

}  // namespace torvek
