#include "platform/disk/same_disk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace torvek {

namespace {

namespace fs = std::filesystem;

// Mappings built on mappings go a few levels deep at most; the bound only
// keeps a strange tree from being walked for ever.
constexpr int deepest_stack = 8;

std::string tree_entry(const std::string& tree, dev_t dev) {
  return tree + "/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

// The device number a block device's directory in the tree names in its
// `dev` file ("8:17").
std::optional<dev_t> number_in(const fs::path& dir) {
  std::ifstream in(dir / "dev");
  unsigned maj = 0, min = 0;
  char colon = 0;
  if (!(in >> maj >> colon >> min) || colon != ':') return std::nullopt;
  return makedev(maj, min);
}

void add_disks_under(const std::string& tree, dev_t dev, std::set<dev_t>& disks, int depth) {
  std::error_code ec;
  const fs::path dir = fs::canonical(tree_entry(tree, dev), ec);
  if (ec) {
    disks.insert(dev);
    return;
  }
  bool mapped = false;
  if (depth < deepest_stack) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "slaves", ec)) {
      if (const std::optional<dev_t> below = number_in(e.path())) {
        mapped = true;
        add_disks_under(tree, *below, disks, depth + 1);
      }
    }
  }
  if (mapped) return;
  if (fs::exists(dir / "partition", ec)) {
    if (const std::optional<dev_t> whole = number_in(dir.parent_path())) {
      disks.insert(*whole);
      return;
    }
  }
  disks.insert(dev);
}

// Some file systems (btrfs among them) give their files a device number of
// their own that no block device has; the mount table still names the
// device they were mounted from.
std::optional<dev_t> mounted_from(dev_t file_system) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(file_system)) + ":" + std::to_string(minor(file_system));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    const auto separator = std::find(f.begin(), f.end(), "-");
    if (f.size() < 3 || f[2] != wanted || separator == f.end() || f.end() - separator < 3) continue;
    struct stat source {};
    if (::stat((separator + 2)->c_str(), &source) == 0 && S_ISBLK(source.st_mode)) return source.st_rdev;
  }
  return std::nullopt;
}

}  // namespace

std::set<dev_t> disks_under(dev_t device, const std::string& tree) {
  std::set<dev_t> disks;
  add_disks_under(tree, device, disks, 0);
  return disks;
}

bool directory_on_disk_of(const std::string& directory, const std::string& device) {
  struct stat dir {}, dev {};
  if (::stat(directory.c_str(), &dir) != 0 || ::stat(device.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode))
    return false;
  if (dir.st_dev == dev.st_rdev) return true;
  std::set<dev_t> written = disks_under(dir.st_dev);
  if (const std::optional<dev_t> source = mounted_from(dir.st_dev)) written.merge(disks_under(*source));
  const std::set<dev_t> read = disks_under(dev.st_rdev);
  return std::any_of(read.begin(), read.end(), [&](dev_t d) { return written.count(d) != 0; });
}

}  // namespace torvek
