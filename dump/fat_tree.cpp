#include "dump/fat_tree.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string>

#include "platform/disk/fat.h"

namespace torvek {

namespace {

constexpr std::size_t sector_bytes = device_sector_bytes;
// A FAT directory holds at most 65,536 entries of 32 bytes: 4,096 sectors.
constexpr std::uint64_t most_sectors_per_directory = 4096;
// Deeper than any tree a person makes; a loop of folders the visited
// clusters do not catch (a folder reached by two paths) ends here.
constexpr std::size_t deepest_folder = 64;
// The directories of a volume of any size, walked in full, read less than
// this; a damaged table sending the walk round the disk stops at it.
constexpr std::uint64_t most_sectors_walked = 1 << 18;
constexpr std::size_t partition_table = 446, partition_entry = 16, partitions = 4;

struct Directory {
  std::string folder;  // its path, each name followed by a slash; "" for the root
  std::uint64_t first_cluster = 0;  // 0: the root's own sectors
  std::size_t depth = 0;
};

class Walk {
 public:
  Walk(SectorDevice& device, const FatVolume& volume, const FatLayout& layout, FatTree& tree)
      : device_(device), volume_(volume), layout_(layout), tree_(tree) {}

  void run() {
    if (volume_.fat32 && (volume_.root_cluster < 2 || volume_.root_cluster >= volume_.clusters + 2)) return;
    std::deque<Directory> waiting{{"", volume_.fat32 ? volume_.root_cluster : 0, 0}};
    while (!waiting.empty() && walked_ < most_sectors_walked) {
      const Directory d = waiting.front();
      waiting.pop_front();
      if (visited_.count(d.first_cluster) != 0) continue;  // a folder reached twice, or read as part of another
      for (FatFileEntry& folder : read_directory(d)) {
        const std::uint64_t cluster = cluster_of(folder.first_sector);
        if (visited_.count(cluster) != 0 || d.depth == deepest_folder) continue;
        waiting.push_back({d.folder + entry_name(folder) + "/", cluster, d.depth + 1});
      }
    }
  }

 private:
  std::uint64_t cluster_of(std::uint64_t sector) const {
    return (sector - volume_.data_start) / volume_.sectors_per_cluster + 2;
  }
  std::uint64_t first_sector_of(std::uint64_t cluster) const {
    return volume_.data_start + (cluster - 2) * volume_.sectors_per_cluster;
  }

  std::optional<std::string> read_sector(std::uint64_t n) {
    std::string bytes(sector_bytes, '\0');
    if (device_.read(n, 1, bytes.data()).bytes < sector_bytes) return std::nullopt;
    return bytes;
  }

  // The next cluster of a directory: the table's, where it has one; after
  // a wiped table's free entry, the cluster that follows.
  std::optional<std::uint64_t> next_cluster(std::uint64_t cluster) {
    const DriveReader read = [&](std::uint64_t offset, std::size_t length, char* out) -> std::size_t {
      const std::uint64_t first = volume_.first + offset / sector_bytes;
      std::string bytes(2 * sector_bytes, '\0');
      const std::size_t got = device_.read(first, 2, bytes.data()).bytes;
      const std::size_t at = static_cast<std::size_t>(offset % sector_bytes);
      const std::size_t n = got > at ? std::min(length, got - at) : 0;
      std::copy_n(bytes.data() + at, n, out);
      return n;
    };
    const std::optional<std::uint32_t> entry = fat_entry(layout_, cluster, read);
    if (!entry) return std::nullopt;
    if (*entry == 0) return cluster + 1 < volume_.clusters + 2 ? std::optional(cluster + 1) : std::nullopt;
    if (*entry < 2 || *entry >= volume_.clusters + 2) return std::nullopt;  // the chain's end, or a bad cluster
    return *entry;
  }

  // Takes the directory's files, and returns its folders.
  std::vector<FatFileEntry> read_directory(const Directory& d) {
    std::vector<FatFileEntry> folders;
    LongNameSlots slots;
    std::uint64_t cluster = d.first_cluster, in_directory = 0;
    std::uint64_t sector = cluster == 0 ? volume_.data_start - volume_.root_sectors : first_sector_of(cluster);
    std::uint64_t left = cluster == 0 ? volume_.root_sectors : volume_.sectors_per_cluster;
    while (walked_ < most_sectors_walked && in_directory < most_sectors_per_directory) {
      if (left == 0) {
        if (cluster == 0) break;  // the root's sectors are all read
        const std::optional<std::uint64_t> next = next_cluster(cluster);
        if (!next || visited_.count(*next) != 0) break;
        cluster = *next;
        sector = first_sector_of(cluster);
        left = volume_.sectors_per_cluster;
      }
      const std::optional<std::string> bytes = read_sector(sector);
      if (!bytes) break;
      ++walked_;
      const DirectorySector s = read_directory_sector(*bytes, volume_, slots);
      // A sector that is no directory's, or the first of another one: the
      // clusters after a wiped table's free entry were not this one's, or
      // a deleted folder's first cluster was given to another folder.
      if (!s.valid || (s.opens_directory && (in_directory > 0 || s.own_first_sector != sector))) break;
      if (cluster != 0) visited_.insert(cluster);  // once it proves to be this directory's
      tree_.directory_sectors.push_back(sector);
      for (FatFileEntry f : s.files) {
        f.folder = d.folder;
        tree_.files.push_back(std::move(f));
      }
      folders.insert(folders.end(), s.folders.begin(), s.folders.end());
      if (s.ends_directory) break;
      ++sector, --left, ++in_directory;
    }
    return folders;
  }

  SectorDevice& device_;
  const FatVolume& volume_;
  const FatLayout& layout_;
  FatTree& tree_;
  std::set<std::uint64_t> visited_;
  std::uint64_t walked_ = 0;
};

void walk_volume_at(SectorDevice& device, std::uint64_t first, std::string_view boot, FatTree& tree) {
  const std::optional<FatVolume> volume = fat_volume_at(first, boot);
  const std::optional<FatLayout> layout = parse_boot_sector(boot);
  if (!volume || !layout) return;
  Walk(device, *volume, *layout, tree).run();
}

std::uint32_t le32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

FatTree walk_fat_volumes(SectorDevice& device) {
  FatTree tree;
  std::string boot(sector_bytes, '\0');
  if (device.read(0, 1, boot.data()).bytes < sector_bytes) return tree;
  if (fat_volume_at(0, boot)) {
    walk_volume_at(device, 0, boot, tree);
  } else if (static_cast<unsigned char>(boot[510]) == 0x55 && static_cast<unsigned char>(boot[511]) == 0xAA) {
    for (std::size_t p = 0; p < partitions; ++p) {
      const std::uint64_t first = le32(boot, partition_table + p * partition_entry + 8);
      std::string start(sector_bytes, '\0');
      if (first == 0 || device.read(first, 1, start.data()).bytes < sector_bytes) continue;
      walk_volume_at(device, first, start, tree);
    }
  }
  std::sort(tree.directory_sectors.begin(), tree.directory_sectors.end());
  return tree;
}

}  // namespace torvek
