// The walk over The Sleuth Kit's volumes, file systems and directories;
// with tsk_image.cpp the only code that calls the library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "files/disk_files.h"
#include "files/tsk_image.h"

namespace torvek {

namespace {

struct FsClose {
  void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct VsClose {
  void operator()(TSK_VS_INFO* vs) const { tsk_vs_close(vs); }
};
struct DirClose {
  void operator()(TSK_FS_DIR* dir) const { tsk_fs_dir_close(dir); }
};
struct FileClose {
  void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using FsHandle = std::unique_ptr<TSK_FS_INFO, FsClose>;
using VsHandle = std::unique_ptr<TSK_VS_INFO, VsClose>;
using DirHandle = std::unique_ptr<TSK_FS_DIR, DirClose>;
using FileHandle = std::unique_ptr<TSK_FS_FILE, FileClose>;

// Deeper than any real tree; a chain of directories past it is a damaged
// one whose paths would only grow.
constexpr std::size_t deepest_directory = 256;

// NTFS keeps its own structures in the first records ($MFT, $Bitmap, ...)
// and in $Extend: the file system's, not a person's files.
constexpr TSK_INUM_T ntfs_first_user_record = 24;
constexpr TSK_INUM_T ntfs_extend_record = 11;

// The NTFS boot sector's record size: clusters per record, or as a
// negative number n, 2^-n bytes.
constexpr std::size_t ntfs_record_size_at = 0x40;
constexpr std::size_t ntfs_bytes_per_sector_at = 0x0b;
constexpr std::size_t ntfs_sectors_per_cluster_at = 0x0d;

// The smallest record of a file any of the file systems keeps: a FAT or
// exFAT directory entry.
constexpr std::uint64_t smallest_record = 32;

// Where files whose folder is gone are listed, as The Sleuth Kit lists them.
constexpr const char* orphan_folder = "$OrphanFiles";

bool is_ntfs(const TSK_FS_INFO& fs) { return TSK_FS_TYPE_ISNTFS(fs.ftype); }
bool is_exfat(const TSK_FS_INFO& fs) { return fs.ftype == TSK_FS_TYPE_EXFAT; }

// exFAT's allocation bitmap and upcase table, which the library lists in
// the root as files of its own naming.
bool exfat_structure(std::string_view name) {
  return name == "$ALLOC_BITMAP" || name == "$UPCASE_TABLE" || name == "$VOLUME_LABEL";
}

// Where one NTFS record lies on the disk: the runs of $MFT itself.
struct MftPlace {
  std::vector<FileRun> runs;
  std::uint64_t record_bytes = 0;
};

MftPlace mft_place(TSK_FS_INFO& fs) {
  MftPlace place;
  unsigned char boot[512];
  if (tsk_fs_read(&fs, 0, reinterpret_cast<char*>(boot), sizeof boot) != static_cast<ssize_t>(sizeof boot))
    return place;
  const unsigned bytes_per_sector = boot[ntfs_bytes_per_sector_at] | boot[ntfs_bytes_per_sector_at + 1] << 8;
  const unsigned cluster = bytes_per_sector * boot[ntfs_sectors_per_cluster_at];
  const auto per_record = static_cast<signed char>(boot[ntfs_record_size_at]);
  if (per_record < 0 && per_record > -32)
    place.record_bytes = std::uint64_t{1} << -per_record;
  else if (per_record > 0)
    place.record_bytes = std::uint64_t{cluster} * static_cast<unsigned>(per_record);
  return place;
}

// A name as one part of a path, put after `path`: a slash inside it (a
// damaged directory's) becomes U+2215, so that paths split only where the
// file system's folders do.
void append_name(std::string& path, std::string_view name) {
  path.reserve(path.size() + name.size());
  for (char c : name) {
    if (c == '/')
      path += "\xe2\x88\x95";
    else
      path += c;
  }
}

class Walk {
 public:
  Walk(DiskFiles& disk, const WalkOptions& options, std::uint64_t disk_bytes)
      : disk_(disk), options_(options), disk_bytes_(disk_bytes) {}

  // One file system: its files and, when asked, its blocks in use.
  void add(TSK_FS_INFO& fs, int partition) {
    FileSystemFound found;
    found.partition = partition;
    found.type = tsk_fs_type_toname(fs.ftype);
    found.block_size = fs.block_size;
    const auto offset = static_cast<std::uint64_t>(fs.offset);
    found.bytes = {offset, std::min(disk_bytes_, offset + std::uint64_t{fs.block_count} * fs.block_size)};
    if (options_.allocation) found.allocated = allocated_blocks(fs);
    index_ = static_cast<int>(disk_.file_systems.size());
    disk_.file_systems.push_back(std::move(found));
    fs_ = &fs;
    mft_ = is_ntfs(fs) ? mft_place(fs) : MftPlace{};
    if (is_ntfs(fs)) mft_.runs = record_runs(fs);
    named_.clear();
    walk_tree();
    std::sort(named_.begin(), named_.end());
    if (options_.orphans) add_orphans();
  }

 private:
  struct Pending {
    TSK_INUM_T address;
    std::string path;  // "" for the root
    bool deleted;      // a directory whose name or record is free: all under it is deleted
    std::size_t depth;
  };

  std::vector<FileRun> record_runs(TSK_FS_INFO& fs) {
    FileHandle mft(tsk_fs_file_open_meta(&fs, nullptr, 0));
    if (!mft) return {};
    FoundFile file;
    add_runs(*mft, file);
    return file.runs;
  }

  void walk_tree() {
    std::vector<Pending> stack{{fs_->root_inum, "", false, 0}};
    std::unordered_set<TSK_INUM_T> listed;
    while (!stack.empty()) {
      Pending dir = std::move(stack.back());
      stack.pop_back();
      if (!listed.insert(dir.address).second) {
        problem(dir.path.empty() ? "/" : dir.path, "a directory listed before (a directory that contains itself, or a second name of one)");
        continue;
      }
      if (dir.depth > deepest_directory) {
        problem(dir.path, "directories nested deeper than " + std::to_string(deepest_directory));
        continue;
      }
      list_directory(dir, stack);
    }
  }

  void list_directory(const Pending& dir, std::vector<Pending>& stack) {
    DirHandle handle(tsk_fs_dir_open_meta(fs_, dir.address));
    if (!handle) return;
    const std::size_t entries = tsk_fs_dir_getsize(handle.get());
    std::vector<Pending> below;
    for (std::size_t i = 0; i < entries; ++i) {
      FileHandle file(tsk_fs_dir_get(handle.get(), i));
      if (!file || file->name == nullptr || file->name->name == nullptr) continue;
      const TSK_FS_NAME& name = *file->name;
      named_.push_back(name.meta_addr);
      // The library's folder of orphans: they are found apart, cheaper.
      if (name.type == TSK_FS_NAME_TYPE_VIRT_DIR) continue;
      // A deleted name comes without its record (NTFS): it is loaded apart.
      FileHandle record;
      if (file->meta == nullptr && name.meta_addr != 0) {
        record.reset(tsk_fs_file_open_meta(fs_, nullptr, name.meta_addr));
      }
      TSK_FS_FILE& holder = record ? *record : *file;
      const std::string_view text(name.name);
      // The folder itself and its parent; a file of such a name is a
      // damaged entry's and is kept (it is renamed where it is written).
      const bool dots = text == "." || text == "..";
      if (text.empty() || (dots && (TSK_FS_IS_DIR_NAME(name.type) || name.type == TSK_FS_NAME_TYPE_UNDEF))) continue;
      if (skipped_structure(dir, name, text)) continue;
      const bool name_free = (name.flags & TSK_FS_NAME_FLAG_UNALLOC) != 0;
      const TSK_FS_META* meta = holder.meta;
      const bool meta_free = meta == nullptr || (meta->flags & TSK_FS_META_FLAG_UNALLOC) != 0;
      std::string path;
      path.reserve(dir.path.size() + 1 + text.size());
      path += dir.path;
      path += '/';
      append_name(path, text);
      if (TSK_FS_IS_DIR_NAME(name.type) || (meta != nullptr && TSK_FS_IS_DIR_META(meta->type))) {
        if (dots) continue;
        // A free name over a record in use points at another's directory now.
        if (name_free && !meta_free) continue;
        // The library reads a directory whole into memory, by its size.
        if (meta != nullptr && (meta->size < 0 || static_cast<std::uint64_t>(meta->size) > disk_bytes_)) {
          problem(path, "a directory that claims " + std::to_string(meta->size) + " bytes, more than the disk holds");
          continue;
        }
        below.push_back({name.meta_addr, std::move(path), dir.deleted || name_free || meta_free, dir.depth + 1});
        continue;
      }
      if (meta == nullptr || meta->type != TSK_FS_META_TYPE_REG) continue;
      if (name.type != TSK_FS_NAME_TYPE_REG && name.type != TSK_FS_NAME_TYPE_UNDEF) continue;
      // The same: a deleted name whose record a later file took.
      if (name_free && !meta_free) continue;
      const bool deleted = dir.deleted || name_free || meta_free;
      add_file(holder, std::move(path), deleted ? FileState::deleted : FileState::live);
    }
    // Pushed in reverse so that the tree is listed in the directory's order.
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
  }

  // Free records that no name, live or deleted, points at: the files of a
  // folder that is gone. The library would find the same by walking every
  // folder a second time; the walk has just seen every name.
  void add_orphans() {
    // A damaged superblock can claim billions of records, and the library
    // sizes its tables by that claim: past what the disk could hold, the
    // claim is not followed.
    if (fs_->last_inum > disk_bytes_ / smallest_record + 1024) {
      problem("/" + std::string(orphan_folder), "the file system claims " + std::to_string(fs_->last_inum) +
                                                    " records, more than the disk holds; orphans not searched");
      return;
    }
    tsk_fs_meta_walk(fs_, fs_->first_inum, fs_->last_inum, TSK_FS_META_FLAG_UNALLOC, note_orphan, this);
  }

  static TSK_WALK_RET_ENUM note_orphan(TSK_FS_FILE* file, void* context) {
    auto& walk = *static_cast<Walk*>(context);
    const TSK_FS_META* meta = file->meta;
    if (meta == nullptr || meta->type != TSK_FS_META_TYPE_REG || meta->size <= 0) return TSK_WALK_CONT;
    if (std::binary_search(walk.named_.begin(), walk.named_.end(), meta->addr)) return TSK_WALK_CONT;
    if (is_ntfs(*walk.fs_) && meta->addr < ntfs_first_user_record) return TSK_WALK_CONT;
    // The name the record keeps of itself where it keeps one (NTFS, FAT).
    std::string name = "OrphanFile-" + std::to_string(meta->addr);
    if (meta->name2 != nullptr && meta->name2->name[0] != '\0')
      name = std::string(meta->name2->name, strnlen(meta->name2->name, sizeof meta->name2->name));
    std::string path = "/" + std::string(orphan_folder) + "/";
    append_name(path, name);
    walk.add_file(*file, std::move(path), FileState::deleted);
    return TSK_WALK_CONT;
  }

  bool skipped_structure(const Pending& dir, const TSK_FS_NAME& name, std::string_view text) const {
    if (name.type == TSK_FS_NAME_TYPE_VIRT) return true;
    if (is_ntfs(*fs_)) {
      if (name.meta_addr < ntfs_first_user_record && name.meta_addr != fs_->root_inum) return true;
      if (name.meta_addr == ntfs_extend_record) return true;
    }
    return is_exfat(*fs_) && dir.address == fs_->root_inum && exfat_structure(text);
  }

  void add_file(TSK_FS_FILE& file, std::string path, FileState state) {
    const TSK_FS_META& meta = *file.meta;
    if (meta.size < 0 || static_cast<std::uint64_t>(meta.size) > disk_bytes_) {
      problem(path, "claims " + std::to_string(meta.size) + " bytes, more than the disk holds");
      return;
    }
    FoundFile found;
    found.file_system = index_;
    found.path = std::move(path);
    found.state = state;
    found.size = static_cast<std::uint64_t>(meta.size);
    add_runs(file, found);
    disk_.files.push_back(std::move(found));
  }

  void add_runs(TSK_FS_FILE& file, FoundFile& found) {
    if (found.size == 0 && file.meta != nullptr) found.size = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file.meta->size, 0));
    const TSK_FS_ATTR* attr = tsk_fs_file_attr_get(&file);
    if (attr == nullptr) return;
    if ((attr->flags & TSK_FS_ATTR_RES) != 0) {
      ResidentData resident;
      const std::size_t held = std::min<std::uint64_t>(attr->rd.buf_size, found.size);
      if (attr->rd.buf != nullptr) resident.bytes.assign(reinterpret_cast<const char*>(attr->rd.buf), held);
      resident.home = record_home(file.meta->addr);
      found.resident = std::move(resident);
      return;
    }
    // Compressed or encrypted runs hold other bytes than the file's.
    if ((attr->flags & (TSK_FS_ATTR_COMP | TSK_FS_ATTR_ENC)) != 0) return;
    const std::uint64_t block = fs_->block_size;
    const auto fs_offset = static_cast<std::uint64_t>(fs_->offset);
    const std::uint64_t skip = attr->nrd.skiplen;
    const std::uint64_t written = attr->nrd.initsize > 0 ? static_cast<std::uint64_t>(attr->nrd.initsize) : found.size;
    for (const TSK_FS_ATTR_RUN* run = attr->nrd.run; run != nullptr; run = run->next) {
      if (run->len == 0) continue;
      std::uint64_t start = 0;
      std::uint64_t length = 0;
      std::uint64_t where = 0;
      const bool fits = !__builtin_mul_overflow(std::uint64_t{run->offset}, block, &start) &&
                        !__builtin_mul_overflow(std::uint64_t{run->len}, block, &length) &&
                        !__builtin_mul_overflow(std::uint64_t{run->addr}, block, &where) &&
                        !__builtin_add_overflow(where, fs_offset, &where);
      if (!fits) continue;
      // The stream's first `skip` bytes are not the file's.
      if (start + length <= skip) continue;
      std::uint64_t file_offset = start >= skip ? start - skip : 0;
      if (start < skip) where += skip - start, length -= skip - start;
      if (file_offset >= found.size) break;
      length = std::min(length, found.size - file_offset);
      RunKind kind = RunKind::stored;
      if ((run->flags & TSK_FS_ATTR_RUN_FLAG_FILLER) != 0) kind = RunKind::unknown;
      if ((run->flags & TSK_FS_ATTR_RUN_FLAG_SPARSE) != 0) kind = RunKind::zeros;
      if (kind == RunKind::stored && file_offset + length > written) {
        // What lies past the written part is zeros, whatever the disk holds.
        if (file_offset < written) {
          found.runs.push_back({file_offset, where, written - file_offset, RunKind::stored});
          length -= written - file_offset;
          file_offset = written;
        }
        found.runs.push_back({file_offset, 0, length, RunKind::zeros});
        continue;
      }
      found.runs.push_back({file_offset, kind == RunKind::stored ? where : 0, length, kind});
    }
  }

  // The disk's bytes of an NTFS record; nothing known for other kinds.
  std::vector<ByteRange> record_home(TSK_INUM_T record) const {
    if (mft_.record_bytes == 0) return {};
    std::uint64_t at = 0;
    if (__builtin_mul_overflow(std::uint64_t{record}, mft_.record_bytes, &at)) return {};
    std::vector<ByteRange> home;
    std::uint64_t want = mft_.record_bytes;
    for (const FileRun& run : mft_.runs) {
      if (want == 0) break;
      if (at >= run.file_offset + run.length || run.kind != RunKind::stored) continue;
      if (at < run.file_offset) break;
      const std::uint64_t into = at - run.file_offset;
      const std::uint64_t take = std::min(want, run.length - into);
      home.push_back({run.device_offset + into, run.device_offset + into + take});
      at += take;
      want -= take;
    }
    return home;
  }

  static TSK_WALK_RET_ENUM note_block(const TSK_FS_BLOCK* block, void* context) {
    auto* ranges = static_cast<std::pair<std::vector<ByteRange>*, const TSK_FS_INFO*>*>(context);
    const TSK_FS_INFO& fs = *ranges->second;
    const std::uint64_t begin = static_cast<std::uint64_t>(fs.offset) + std::uint64_t{block->addr} * fs.block_size;
    std::vector<ByteRange>& list = *ranges->first;
    if (!list.empty() && list.back().end == begin)
      list.back().end += fs.block_size;
    else
      list.push_back({begin, begin + fs.block_size});
    return TSK_WALK_CONT;
  }

  std::vector<ByteRange> allocated_blocks(TSK_FS_INFO& fs) const {
    std::vector<ByteRange> list;
    std::pair<std::vector<ByteRange>*, const TSK_FS_INFO*> context{&list, &fs};
    const auto flags = static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_ALLOC | TSK_FS_BLOCK_WALK_FLAG_META |
                                                                TSK_FS_BLOCK_WALK_FLAG_CONT | TSK_FS_BLOCK_WALK_FLAG_AONLY);
    tsk_fs_block_walk(&fs, fs.first_block, fs.last_block_act, flags, note_block, &context);
    return list;
  }

  void problem(std::string path, std::string what) { disk_.problems.push_back({index_, std::move(path), std::move(what)}); }

  DiskFiles& disk_;
  const WalkOptions& options_;
  std::uint64_t disk_bytes_;
  TSK_FS_INFO* fs_ = nullptr;
  int index_ = 0;
  std::vector<TSK_INUM_T> named_;  // every record a name of this file system points at; sorted for the orphans
  MftPlace mft_;
};

// The partition's number as Linux names it: primary MBR slots 1 to 4 and
// logical ones from 5 in order, GPT entries from 1, others in order.
int partition_number(const TSK_VS_PART_INFO& part, int& logical, int ordinal) {
  switch (part.vs->vstype) {
    case TSK_VS_TYPE_DOS:
      if (part.table_num <= 0) return part.slot_num + 1;
      return 5 + logical++;
    case TSK_VS_TYPE_GPT:
      return part.slot_num + 1;
    default:
      return ordinal;
  }
}

}  // namespace

DiskFiles walk_disk_files(SectorDevice& device, const WalkOptions& options) {
  DiskFiles disk;
  const TskImage image = open_tsk_image(device);
  if (!image) return disk;
  limit_library_allocations(static_cast<std::uint64_t>(image->size));
  Walk walk(disk, options, static_cast<std::uint64_t>(image->size));
  VsHandle volumes(tsk_vs_open(image.get(), 0, TSK_VS_TYPE_DETECT));
  if (volumes) {
    int logical = 0;
    int ordinal = 0;
    for (TSK_PNUM_T i = 0; i < volumes->part_count; ++i) {
      const TSK_VS_PART_INFO* part = tsk_vs_part_get(volumes.get(), i);
      if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
      const int number = partition_number(*part, logical, ++ordinal);
      FsHandle fs(tsk_fs_open_vol(part, TSK_FS_TYPE_DETECT));
      if (fs) walk.add(*fs, number);
    }
  }
  if (disk.file_systems.empty()) {
    FsHandle fs(tsk_fs_open_img(image.get(), 0, TSK_FS_TYPE_DETECT));
    if (fs) walk.add(*fs, 0);
  }
  return disk;
}

std::string partition_path(const DiskFiles& disk, const FoundFile& file) {
  if (disk.file_systems.size() < 2) return file.path;
  return std::to_string(disk.file_systems[file.file_system].partition) + ":" + file.path;
}

}  // namespace torvek
