/*
 * Builds the table of drive letters from defaults and then lays the LETTER=PATH arguments over it.
 * Each argument is checked for form, letter range, repetition and the kind of its path before it
 * touches the map. An empty string from add_drive means success; the first other text ends the
 * parse and is returned in place of a map.
 */
#include "platform/disk/drive_map.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/base/letter_case.h"

namespace torvek {

namespace {

constexpr const char* floppy_devices[] = {"/dev/fd0", "/dev/fd1"};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string absolute_in(const std::string& path, const std::string& cwd) {
  // An empty path stays empty instead of turning into the working directory.
  if (path.empty() || path[0] == '/') return path;
  return cwd + "/" + path;
}

DriveMap default_map(const std::string& cwd) {
  DriveMap map;
  map['C'] = Drive{cwd, kind_of_path(cwd), {}};
  for (int i = 0; i < 2; ++i) {
    const std::string device = floppy_devices[i];
    if (exists(device)) map[static_cast<char>('A' + i)] = Drive{device, kind_of_path(device), {}};
  }
  map.current = 'C';
  return map;
}

DriveMapResult refused(const std::string& error) { return {std::nullopt, error}; }

// One argument into the map, or the line that explains why it cannot be.
// `given` holds the letters earlier arguments named: a second one for the
// same letter is a mistake, not an override, so neither silently wins.
std::string add_drive(DriveMap& map, std::set<char>& given, const std::string& arg, const std::string& cwd) {
  // Three characters are the least that leave a path after the equals sign. The cast matters
  // because isalpha is undefined for negative char values.
  if (arg.size() < 3 || arg[1] != '=' || !std::isalpha(static_cast<unsigned char>(arg[0])))
    return "\"" + arg + "\" is not a drive argument of the form LETTER=PATH";
  const char letter = upper_case_letter(arg[0]);
  // DriveMap indexes its array with the letter unchecked, so this test must come before the map is
  // written.
  if (letter < 'A' || letter >= 'A' + drive_count)
    return "\"" + arg + "\": drive letter " + letter + " is not one of A to G";
  // Defaults are not entered in `given`, so a single C=PATH replaces the default C without
  // complaint.
  if (!given.insert(letter).second) return "\"" + arg + "\": drive letter " + letter + " is given twice";
  const std::string path = absolute_in(arg.substr(2), cwd);
  struct stat st {};
  // The message repeats the path as typed, not the absolute form that was looked up.
  if (::stat(path.c_str(), &st) != 0) return "\"" + arg + "\": " + arg.substr(2) + ": " + std::strerror(errno);
  const DriveKind kind = kind_of_path(path);
  if (kind == DriveKind::none)
    return "\"" + arg + "\": " + arg.substr(2) + " is not a disk image, block device or directory";
  map[letter] = Drive{path, kind, {}};
  return {};
}

}  // namespace

DriveMapResult parse_drive_map(const std::vector<std::string>& args, const std::string& cwd) {
  DriveMap map = default_map(cwd);
  std::set<char> given;
  for (const std::string& arg : args) {
    const std::string error = add_drive(map, given, arg, cwd);
    if (!error.empty()) return refused(error);
  }
  return {map, {}};
}

// stat follows symbolic links, so a link takes the kind of its target; a path that cannot be
// examined is of kind none.
DriveKind kind_of_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return DriveKind::none;
  if (S_ISREG(st.st_mode)) return DriveKind::image;
  if (S_ISBLK(st.st_mode)) return DriveKind::block_device;
  if (S_ISDIR(st.st_mode)) return DriveKind::directory;
  return DriveKind::none;
}

}  // namespace torvek
