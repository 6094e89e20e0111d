/*
 * Serves a flat folder held in memory over FUSE, in which one write fails with EIO, for tests of
 * what a program does when a file breaks off midway. The mount is given the address of a Folder;
 * the callbacks fetch it with folder(), take its lock and work on its map of files. write_file
 * cuts a write short at the failing byte, refuses the next one that starts there, and from then on
 * takes writes whole. The test learns through failed() whether the error was given.
 */
#include "tests/disk/failing_folder_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/disk/fuse_mount.h"

namespace torvek::testing {

namespace {

// failing_byte is an offset within a file, not a total over the folder. failed is shared by all
// files and is never reset, so a mount gives the error once, in whichever file gets there first.
struct Folder {
  std::mutex lock;
  std::uint64_t failing_byte = 0;
  bool failed = false;
  std::map<std::string, std::string> files;  // by name, without the leading '/'
};

// Works only inside a FUSE callback, where the context belongs to the request being served.
Folder& folder() { return *static_cast<Folder*>(fuse_get_context()->private_data); }

std::string name_of(const char* path) { return path[0] == '/' ? path + 1 : path; }

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  std::memset(st, 0, sizeof *st);
  // The root has no entry in files, so it is answered before the lookup.
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  const auto file = f.files.find(name_of(path));
  if (file == f.files.end()) return -ENOENT;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(file->second.size());
  return 0;
}

int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  // Offset 0 with each entry tells FUSE that the listing comes whole in one call, which is why the
  // offset parameter can be ignored.
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  for (const auto& [name, bytes] : f.files) fill(buffer, name.c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
  return 0;
}

// Every write reaches this server as the program made it, with no page
// cache in between that could merge or split it.
int create_file(const char* path, mode_t, fuse_file_info* fi) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  // Adds an empty file when the name is new and leaves the bytes of an existing one alone.
  f.files[name_of(path)];
  fi->direct_io = 1;
  return 0;
}

int open_file(const char* path, fuse_file_info* fi) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto file = f.files.find(name_of(path));
  if (file == f.files.end()) return -ENOENT;
  // Truncation can come with the open instead of through truncate_file, so it is handled here too.
  if (fi->flags & O_TRUNC) file->second.clear();
  fi->direct_io = 1;
  return 0;
}

int read_file(const char* path, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto file = f.files.find(name_of(path));
  if (file == f.files.end()) return -ENOENT;
  const std::string& bytes = file->second;
  const auto from = static_cast<std::size_t>(offset);
  // Reading at or past the end gives 0 bytes, the end of the file. Without this test the
  // subtraction below would wrap around.
  if (from >= bytes.size()) return 0;
  const std::size_t n = std::min(size, bytes.size() - from);
  std::memcpy(out, bytes.data() + from, n);
  return static_cast<int>(n);
}

int write_file(const char* path, const char* in, std::size_t size, off_t offset, fuse_file_info*) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto file = f.files.find(name_of(path));
  if (file == f.files.end()) return -ENOENT;
  const auto from = static_cast<std::uint64_t>(offset);
  // With failing_byte 1000, a write of 512 at 0 is taken whole and one of 512 at 512 is cut to
  // 488. The program's next write starts at 1000 and gets EIO; a second try there succeeds, as
  // failed is then set. With failing_byte 0 the first write at offset 0 fails.
  if (!f.failed && from == f.failing_byte) {
    f.failed = true;
    return -EIO;
  }
  // The short count returned tells the program to go on from the failing byte; a write that ends
  // exactly there is not cut.
  if (!f.failed && from < f.failing_byte && from + size > f.failing_byte) size = f.failing_byte - from;
  std::string& bytes = file->second;
  // A write beyond the end fills the gap with zeros; the replace below then stays within the
  // string and keeps its length.
  if (bytes.size() < from + size) bytes.resize(from + size, '\0');
  bytes.replace(from, size, in, size);
  return static_cast<int>(size);
}

int truncate_file(const char* path, off_t size, fuse_file_info*) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto file = f.files.find(name_of(path));
  if (file == f.files.end()) return -ENOENT;
  // Shortens or grows the file, with zeros for the new bytes; neither counts towards the failing
  // byte.
  file->second.resize(static_cast<std::size_t>(size), '\0');
  return 0;
}

int unlink_file(const char* path) {
  Folder& f = folder();
  std::lock_guard<std::mutex> guard(f.lock);
  return f.files.erase(name_of(path)) == 1 ? 0 : -ENOENT;
}

// The files live in memory, so there is nothing to flush; one function serves for files and
// folders.
int sync_file(const char*, int, fuse_file_info*) { return 0; }

int set_times(const char*, const timespec*, fuse_file_info*) { return 0; }

// Room for a few large reads.
int folder_space(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  st->f_bsize = st->f_frsize = 4096;
  // 2^20 blocks of 4096 bytes are 4 GB, half of them free. The figures are fixed and do not shrink
  // as files grow.
  st->f_blocks = 1u << 20;
  st->f_bfree = st->f_bavail = 1u << 19;
  st->f_namemax = 255;
  return 0;
}

fuse_operations operations() {
  // Value-initialised, so each operation not set below is a null pointer, which libfuse takes as
  // not supported.
  fuse_operations ops{};
  ops.getattr = get_attributes;
  ops.readdir = read_folder;
  ops.create = create_file;
  ops.open = open_file;
  ops.read = read_file;
  ops.write = write_file;
  ops.truncate = truncate_file;
  ops.unlink = unlink_file;
  ops.fsync = sync_file;
  ops.fsyncdir = sync_file;
  ops.utimens = set_times;
  ops.statfs = folder_space;
  return ops;
}

}  // namespace

struct FailingFolderMount::Served {
  Folder folder;
  std::optional<FuseMount> mount;  // goes before the folder it serves
};

FailingFolderMount::FailingFolderMount(std::uint64_t failing_byte) : served_(std::make_unique<Served>()) {
  // Set before the mount is made, since requests can arrive as soon as it is up.
  served_->folder.failing_byte = failing_byte;
  FuseMount::Options options;
  options.stem = "torvek-failing-folder";
  options.what = "the failing folder";
  served_->mount.emplace(operations(), &served_->folder, options);
}

// Defaulted here, where Served is complete, because the unique_ptr has to destroy it.
FailingFolderMount::~FailingFolderMount() = default;

// The constructor fills mount even when mounting fails, so the dereference here and in the next
// two methods holds.
bool FailingFolderMount::mounted() const { return served_->mount->mounted(); }

const std::string& FailingFolderMount::why_not() const { return served_->mount->why_not(); }

const std::string& FailingFolderMount::path() const { return served_->mount->path(); }

bool FailingFolderMount::failed() const {
  std::lock_guard<std::mutex> guard(served_->folder.lock);
  return served_->folder.failed;
}

}  // namespace torvek::testing
