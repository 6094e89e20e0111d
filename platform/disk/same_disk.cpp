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

void add_disks_under(const std::string& tree, dev_t dev, std::set<dev_t>& disks, int depth);

// The file a loop device serves its bytes from, as the tree names it.
std::optional<std::string> backing_file_of(const fs::path& dir) {
  std::ifstream in(dir / "loop" / "backing_file");
  std::string path;
  if (!std::getline(in, path) || path.empty()) return std::nullopt;
  return path;
}

// A whole disk; a loop device over a block device keeps its bytes on the
// disks under that device as well.
void add_disk(const std::string& tree, const fs::path& dir, dev_t disk, std::set<dev_t>& disks, int depth) {
  disks.insert(disk);
  const std::optional<std::string> backing = backing_file_of(dir);
  struct stat st {};
  if (backing && depth < deepest_stack && ::stat(backing->c_str(), &st) == 0 && S_ISBLK(st.st_mode))
    add_disks_under(tree, st.st_rdev, disks, depth + 1);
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
      add_disk(tree, dir.parent_path(), *whole, disks, depth);
      return;
    }
  }
  add_disk(tree, dir, dev, disks, depth);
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

// The disks that files written into a directory end up on.
std::set<dev_t> disks_written(const struct stat& directory) {
  std::set<dev_t> written = disks_under(directory.st_dev);
  if (const std::optional<dev_t> source = mounted_from(directory.st_dev)) written.merge(disks_under(*source));
  return written;
}

bool directory_on_disk_of(const std::string& directory, const std::string& device) {
  struct stat dir {}, dev {};
  if (::stat(directory.c_str(), &dir) != 0 || ::stat(device.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode))
    return false;
  if (dir.st_dev == dev.st_rdev) return true;
  const std::set<dev_t> written = disks_written(dir);
  const std::set<dev_t> read = disks_under(dev.st_rdev);
  return std::any_of(read.begin(), read.end(), [&](dev_t d) { return written.count(d) != 0; });
}

bool directory_in_image(const std::string& directory, const std::string& image) {
  struct stat dir {}, file {};
  if (::stat(directory.c_str(), &dir) != 0 || ::stat(image.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
    return false;
  const std::set<dev_t> written = disks_written(dir);
  return std::any_of(written.begin(), written.end(), [&](dev_t d) {
    const std::optional<std::string> backing = backing_file_of(tree_entry(block_device_tree, d));
    struct stat st {};
    return backing && ::stat(backing->c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
  });
}

}  // namespace torvek
