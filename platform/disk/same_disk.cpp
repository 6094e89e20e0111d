/*
 * Turns a source and a target directory each into a set of backings, then looks for an element
 * that is in both sets. The two walks are not alike: reading an image file stops at the file
 * unless FUSE serves it, while writing goes on to the disks under the file system. Each walk
 * carries a depth that grows as it enters a backing file, and a path that cannot be opened adds
 * nothing.
 */
#include "platform/disk/same_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/unique_fd.h"
#include "platform/disk/same_disk_mount.h"

namespace torvek {

namespace {

// Images on file systems on images go a few levels deep at most; the
// bound keeps a loop device over a file on itself from being walked for
// ever.
constexpr int deepest_stack = 8;

// Declared ahead because each of these and its block helper call each other.
void add_read(const std::string& path, Backings& out, int depth);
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

void add_read(const std::string& path, Backings& out, int depth) {
  if (depth > deepest_stack) return;
  const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return;
  if (S_ISBLK(st.st_mode)) return add_read_block(st.st_rdev, out, depth);
  if (!S_ISREG(st.st_mode)) return;
  // A file already in the set ends the walk here, as when a FUSE source leads back to it.
  if (!out.insert(file_backing(st, path)).second) return;
  const std::optional<MountEntry> mount = mount_of(fd.get());
  if (mount && is_fuse_type(mount->type) && names_a_path(mount->source)) add_read(mount->source, out, depth + 1);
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

// For a directory on loop0 over /srv/card.img, depth 0 adds loop0, and depth 1 adds the image and
// the disks under /srv.
void add_written(int fd, const std::string& name, Backings& out, int depth) {
  struct stat st {};
  if (depth > deepest_stack || ::fstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode) && !out.insert(file_backing(st, name)).second) return;
  add_written_block(st.st_dev, out, depth);
  if (const std::optional<MountEntry> mount = mount_of(fd)) {
    // A number the tree does not know comes back from block_below as a disk of its own and leads
    // no further, so the table's number and the mount's source are followed as well.
    if (mount->device != st.st_dev) add_written_block(mount->device, out, depth);
    add_written_source(mount->source, out, depth);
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
