/*
 * Serves a libfuse file system from a thread of this process, and answers attributes and open for
 * a file system of one read-only file. The constructor makes the directory, the session, the mount
 * and the loop in that order; a step that fails leaves its reason in why_not_ and mounted_ false,
 * and the destructor undoes just what was reached.
 */
#include "tests/disk/fuse_mount.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tests/disk/disk_test_support.h"

namespace torvek::testing {

FuseMount::FuseMount(const fuse_operations& ops, void* data, const Options& options) {
  if (!running_as_root() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "a FUSE mount needs root and /dev/fuse";
    return;
  }
  path_ = fresh_directory(options.stem);
  if (path_.empty()) {
    why_not_ = "no directory for the FUSE mount";
    return;
  }
  std::string program = "torvek-tests", o = "-o", fsname = "fsname=" + options.fsname;
  std::vector<char*> argv = {program.data()};
  if (!options.fsname.empty()) argv.insert(argv.end(), {o.data(), fsname.data()});
  // Counted before the closing null: 1 argument without a source name, 3 with one.
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  fuse_args args = FUSE_ARGS_INIT(argc, argv.data());
  session_ = fuse_new(&args, &ops, sizeof ops, data);
  fuse_opt_free_args(&args);  // what fuse_new added to them
  if (!session_ || fuse_mount(session_, path_.c_str()) != 0) {
    why_not_ = "libfuse could not mount " + options.what;
    return;
  }
  mounted_ = true;
  // The thread copies the session pointer, so it never reads the object's members.
  if (options.many_threads)
    loop_ = std::thread([session = session_] { fuse_loop_mt(session, 0); });
  else
    loop_ = std::thread([session = session_] { fuse_loop(session); });
}

FuseMount::~FuseMount() {
  if (mounted_) {
    fuse_exit(session_);
    fuse_unmount(session_);
  }
  // The loop must have ended before fuse_destroy frees the session it runs on; the directory can
  // go only once nothing is mounted there.
  if (loop_.joinable()) loop_.join();
  if (session_) fuse_destroy(session_);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

int one_file_attributes(const char* path, const char* name, off_t size, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, name) != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = size;
  return 0;
}

int open_one_file(const char* path, const char* name, fuse_file_info* fi) {
  if (std::strcmp(path, name) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  fi->direct_io = 1;
  return 0;
}

}  // namespace torvek::testing
