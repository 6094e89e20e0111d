#include "platform/disk/same_disk_tree.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

// The file a loop device serves its bytes from, as the tree names it.
std::optional<std::string> backing_file_of(const fs::path& dir) {
  std::ifstream in(dir / "loop" / "backing_file");
  std::string path;
  if (!std::getline(in, path) || path.empty()) return std::nullopt;
  return path;
}

void add_below(const std::string& tree, dev_t dev, BlockBelow& below, int depth);

// A whole disk; a loop device keeps its bytes in its backing file, and
// when that is a block device, on what is under it as well.
void add_disk(const std::string& tree, const fs::path& dir, dev_t disk, BlockBelow& below, int depth) {
  below.disks.insert(disk);
  const std::optional<std::string> backing = backing_file_of(dir);
  struct stat st {};
  if (!backing || depth >= deepest_stack || ::stat(backing->c_str(), &st) != 0) return;
  if (S_ISBLK(st.st_mode)) add_below(tree, st.st_rdev, below, depth + 1);
  if (S_ISREG(st.st_mode)) below.backing_files.push_back(*backing);
}

void add_below(const std::string& tree, dev_t dev, BlockBelow& below, int depth) {
  std::error_code ec;
  const fs::path dir = fs::canonical(tree_entry(tree, dev), ec);
  if (ec) {
    below.disks.insert(dev);
    return;
  }
  bool mapped = false;
  if (depth < deepest_stack) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "slaves", ec)) {
      if (const std::optional<dev_t> under = number_in(e.path())) {
        mapped = true;
        add_below(tree, *under, below, depth + 1);
      }
    }
  }
  if (mapped) return;
  if (fs::exists(dir / "partition", ec)) {
    if (const std::optional<dev_t> whole = number_in(dir.parent_path())) {
      add_disk(tree, dir.parent_path(), *whole, below, depth);
      return;
    }
  }
  add_disk(tree, dir, dev, below, depth);
}

}  // namespace

BlockBelow block_below(dev_t device, const std::string& tree) {
  BlockBelow below;
  add_below(tree, device, below, 0);
  return below;
}

std::set<dev_t> disks_under(dev_t device, const std::string& tree) { return block_below(device, tree).disks; }

std::string disk_name(dev_t disk, const std::string& tree) {
  std::error_code ec;
  const fs::path dir = fs::canonical(tree_entry(tree, disk), ec);
  if (!ec) return "/dev/" + dir.filename().string();
  return "block device " + std::to_string(major(disk)) + ":" + std::to_string(minor(disk));
}

}  // namespace torvek
