/*
 * Takes the mount id from the descriptor, by statx or else by fdinfo, and walks the mount table
 * until an entry has that id. The table is parsed anew on each call, so mounts made since the last
 * one are seen.
 */
#include "platform/disk/same_disk_mount.h"

#include <fcntl.h>
#include <libmount/libmount.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

namespace torvek {

namespace {

constexpr const char* mount_table = "/proc/self/mountinfo";

std::optional<long long> mount_id_from_statx(int fd) {
  struct statx st {};
  // A kernel that does not know the flag can succeed yet leave its mask bit clear; the id is then
  // not filled in.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || !(st.stx_mask & STATX_MNT_ID)) return std::nullopt;
  return static_cast<long long>(st.stx_mnt_id);
}

// Kernels before 5.8 give the mount id only in the open file's fdinfo.
std::optional<long long> mount_id_from_fdinfo(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string key; info >> key;) {
    if (key == "mnt_id:") {
      long long id = 0;
      if (info >> id) return id;
      return std::nullopt;
    }
    // Drops the value, so the next word read is the next line's key.
    info.ignore(1 << 16, '\n');
  }
  return std::nullopt;
}

struct TableFree {
  void operator()(libmnt_table* t) const { mnt_unref_table(t); }
};
struct IterFree {
  void operator()(libmnt_iter* i) const { mnt_free_iter(i); }
};

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

std::optional<MountEntry> mount_of(int fd) {
  std::optional<long long> id = mount_id_from_statx(fd);
  if (!id) id = mount_id_from_fdinfo(fd);
  if (!id) return std::nullopt;
  const std::unique_ptr<libmnt_table, TableFree> table(mnt_new_table_from_file(mount_table));
  const std::unique_ptr<libmnt_iter, IterFree> at(mnt_new_iter(MNT_ITER_FORWARD));
  if (!table || !at) return std::nullopt;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), at.get(), &fs) == 0) {
    if (mnt_fs_get_id(fs) != *id) continue;
    // The entry belongs to the table, so its texts are copied before the table is released on
    // return.
    return MountEntry{text_or_empty(mnt_fs_get_source(fs)), text_or_empty(mnt_fs_get_fstype(fs)),
                      mnt_fs_get_devno(fs), text_or_empty(mnt_fs_get_fs_options(fs))};
  }
  return std::nullopt;
}

bool is_fuse_type(const std::string& type) {
  // The dot matters: "fuse.sshfs" matches, "fusectl" does not.
  return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

}  // namespace torvek
