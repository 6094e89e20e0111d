/*
 * Finds where a mount's bytes go when its table line leaves that out, by reading sysfs, an option
 * string and /proc. The three lookups share no state and can run in any order. A folder, link or
 * number that cannot be read is passed over, so a failure shows as a shorter list, not as an
 * error.
 */
#include "platform/disk/same_disk_hidden.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

namespace torvek {

namespace {

// A folder that cannot be opened gives the same empty list as an empty one, so a process that ends
// during the walk adds nothing.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// "7:1" in a sysfs dev file.
std::optional<dev_t> device_in(const std::string& dev_file) {
  std::ifstream in(dev_file);
  unsigned major_number = 0, minor_number = 0;
  char colon = 0;
  if (!(in >> major_number >> colon >> minor_number) || colon != ':') return std::nullopt;
  return makedev(major_number, minor_number);
}

std::string link_target(const std::string& link) {
  char target[4096];
  // readlink writes no closing zero byte, so the string's length comes from n.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// One option of a comma-separated list in which a comma of a value is
// escaped with a backslash, unescaped.
std::vector<std::string> options_of(const std::string& options) {
  // Begins with one empty string so that back() is valid from the first character; "a\,b,c" gives
  // "a,b" and "c".
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == '\\' && i + 1 < options.size()) {
      out.back() += options[++i];
    } else if (options[i] == ',') {
      out.emplace_back();
    } else {
      out.back() += options[i];
    }
  }
  return out;
}

}  // namespace

std::vector<dev_t> btrfs_members(dev_t member, const std::string& btrfs_tree) {
  for (const std::string& fs : entries_of(btrfs_tree)) {
    const std::string devices = btrfs_tree + "/" + fs + "/devices";
    std::vector<dev_t> members;
    // Members are gathered before it is known whether `member` is among them, as it may be listed
    // last.
    bool ours = false;
    for (const std::string& name : entries_of(devices)) {
      const std::optional<dev_t> dev = device_in(devices + "/" + name + "/dev");
      if (!dev) continue;
      members.push_back(*dev);
      ours = ours || *dev == member;
    }
    if (ours) return members;
  }
  return {member};
}

std::vector<std::string> overlay_written_dirs(const std::string& options) {
  std::vector<std::string> dirs;
  for (const std::string& option : options_of(options)) {
    for (const char* key : {"upperdir=", "workdir="}) {
      const std::string k = key;
      // The size test drops a key without a value; "upperdir=/a" gives "/a".
      if (option.compare(0, k.size(), k) == 0 && option.size() > k.size()) dirs.push_back(option.substr(k.size()));
    }
  }
  return dirs;
}

std::vector<ServerFile> fuse_server_files() {
  std::vector<ServerFile> files;
  for (const std::string& pid : entries_of("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    // Names only, cheap, for every process; what they are only for a
    // server's.
    std::vector<std::pair<std::string, std::string>> named;
    // The /dev/fuse descriptor may be listed after the files, so the decision waits until the
    // whole folder is read.
    bool server = false;
    for (const std::string& fd : entries_of(fds)) {
      std::string target = link_target(fds + "/" + fd);
      if (target == "/dev/fuse") server = true;
      else if (!target.empty() && target[0] == '/') named.emplace_back(fds + "/" + fd, std::move(target));
    }
    if (!server) continue;
    std::string program;
    std::ifstream("/proc/" + pid + "/comm") >> program;
    for (auto& [path, target] : named) {
      struct stat st {};
      // stat follows the /proc link to the open file itself, so a file whose name was deleted
      // still counts.
      if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) continue;
      files.push_back({path, target + " (held open by the FUSE server " + program + ", pid " + pid +
                                 ", whose file system names no source)"});
    }
  }
  return files;
}

}  // namespace torvek
