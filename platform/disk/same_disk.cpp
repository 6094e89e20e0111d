#include "platform/disk/same_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/unique_fd.h"
#include "platform/disk/same_disk_hidden.h"
#include "platform/disk/same_disk_mount.h"

namespace torvek {

namespace {

// Images on file systems on images go a few levels deep at most; the
// bound keeps a loop device over a file on itself from being walked for
// ever.
constexpr int deepest_stack = 8;

void add_read(const std::string& path, Backings& out, int depth, const std::string& name = "");
void add_written(int fd, const std::string& name, Backings& out, int depth);

// The inode stays 0, so disks compare by number alone; the kind keeps them apart from files on
// that device.
Backing disk_backing(dev_t disk) { return Backing{Backing::Kind::disk, disk, 0, disk_name(disk)}; }

Backing file_backing(const struct stat& st, const std::string& name) {
  return Backing{Backing::Kind::file, st.st_dev, st.st_ino, name};
}

// A mount source is a path only when it is an absolute one; "tmpfs",
// "server:/export" and a FUSE program's own name are not.
bool names_a_path(const std::string& source) { return !source.empty() && source[0] == '/'; }

void add_read_block(dev_t device, Backings& out, int depth) {
  const BlockBelow below = block_below(device);
  for (dev_t disk : below.disks) out.insert(disk_backing(disk));
  for (const std::string& file : below.backing_files) add_read(file, out, depth + 1);
}

// A FUSE file system that names no image or device as its source (a
// program's name, or libfuse's own "/dev/fuse") serves what its server
// makes of the files it holds: all of them count.
bool names_no_source(const MountEntry& mount) {
  if (!is_fuse_type(mount.type)) return false;
  struct stat st {};
  return !names_a_path(mount.source) || ::stat(mount.source.c_str(), &st) != 0 ||
         !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

void add_read(const std::string& path, Backings& out, int depth, const std::string& name) {
  if (depth > deepest_stack) return;
  const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return;
  if (S_ISBLK(st.st_mode)) return add_read_block(st.st_rdev, out, depth);
  if (!S_ISREG(st.st_mode)) return;
  if (!out.insert(file_backing(st, name.empty() ? path : name)).second) return;
  const std::optional<MountEntry> mount = mount_of(fd.get());
  if (!mount || !is_fuse_type(mount->type)) return;
  if (!names_no_source(*mount)) return add_read(mount->source, out, depth + 1);
  for (const ServerFile& f : fuse_server_files()) add_read(f.path, out, depth + 1, f.shown);
}

void add_written_block(dev_t device, Backings& out, int depth) {
  const BlockBelow below = block_below(device);
  for (dev_t disk : below.disks) out.insert(disk_backing(disk));
  for (const std::string& file : below.backing_files) {
    const UniqueFd fd(::open(file.c_str(), O_PATH | O_CLOEXEC));
    if (fd.valid()) add_written(fd.get(), file, out, depth + 1);
  }
}

// A mount's source, when it names a device or a file, is where the mount's
// bytes go.
void add_written_source(const std::string& source, Backings& out, int depth) {
  if (!names_a_path(source)) return;
  const UniqueFd fd(::open(source.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return;
  if (S_ISBLK(st.st_mode)) add_written_block(st.st_rdev, out, depth);
  if (S_ISREG(st.st_mode)) add_written(fd.get(), source, out, depth + 1);
}

void add_written_dir(const std::string& dir, Backings& out, int depth) {
  const UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) add_written(fd.get(), "", out, depth + 1);
}

// What the mount table does not name of a mount's bytes.
void add_written_hidden(const MountEntry& mount, Backings& out, int depth) {
  if (mount.type == "btrfs" && names_a_path(mount.source)) {
    struct stat st {};
    if (::stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
      for (const dev_t member : btrfs_members(st.st_rdev)) add_written_block(member, out, depth);
  }
  if (mount.type == "overlay")
    for (const std::string& dir : overlay_written_dirs(mount.options)) add_written_dir(dir, out, depth);
  if (names_no_source(mount)) {
    for (const ServerFile& f : fuse_server_files()) {
      const UniqueFd held(::open(f.path.c_str(), O_PATH | O_CLOEXEC));
      struct stat st {};
      if (!held.valid() || ::fstat(held.get(), &st) != 0) continue;
      if (S_ISBLK(st.st_mode)) add_written_block(st.st_rdev, out, depth);
      if (S_ISREG(st.st_mode)) out.insert(file_backing(st, f.shown));
    }
  }
}

void add_written(int fd, const std::string& name, Backings& out, int depth) {
  struct stat st {};
  if (depth > deepest_stack || ::fstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode) && !out.insert(file_backing(st, name)).second) return;
  add_written_block(st.st_dev, out, depth);
  if (const std::optional<MountEntry> mount = mount_of(fd)) {
    if (mount->device != st.st_dev) add_written_block(mount->device, out, depth);
    add_written_source(mount->source, out, depth);
    add_written_hidden(*mount, out, depth);
  }
}

}  // namespace

Backings read_from(const std::string& source) {
  Backings read;
  add_read(source, read, 0);
  return read;
}

Backings written_onto(int directory_fd) {
  Backings written;
  add_written(directory_fd, "", written, 0);
  return written;
}

Backings written_onto(const std::string& directory) {
  const UniqueFd fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {};
  return written_onto(fd.get());
}

// Equal entries may carry different names, and the read side's wins unless it is empty. Disks sort
// before files, so a shared disk is named ahead of a shared file.
std::optional<std::string> shared_backing(const Backings& read, const Backings& written) {
  for (const Backing& b : read)
    if (const auto w = written.find(b); w != written.end()) return b.name.empty() ? w->name : b.name;
  return std::nullopt;
}

std::optional<std::string> shared_disk(const std::string& source, const std::string& directory) {
  return shared_backing(read_from(source), written_onto(directory));
}

}  // namespace torvek
