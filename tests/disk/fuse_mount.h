// What the test file systems in user space share: the session served
// from a thread of this process at a fresh mount point, and the attributes
// and the open of a file system that serves one read-only file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <thread>

struct fuse;
struct fuse_file_info;
struct fuse_operations;

namespace torvek::testing {

// A file system in user space mounted at a fresh directory for the life
// of the object (root and /dev/fuse needed); when it goes, the loop that
// serves it ends and it is unmounted.
class FuseMount {
 public:
  struct Options {
    const char* stem = "torvek-fuse";  // of the mount point's name
    std::string what;                   // named in the reason it could not mount
    std::string fsname;                 // the source the mount table shows; "" for libfuse's own
    bool many_threads = false;          // so that an interrupt reaches a read that hangs
  };

  // `data` reaches the operations as fuse_get_context()->private_data.
  FuseMount(const fuse_operations& ops, void* data, const Options& options);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  ::fuse* session_ = nullptr;
  bool mounted_ = false;
  std::string why_not_;
  std::thread loop_;
};

// The attributes of "/" and of `name`, the one read-only file of `size`
// bytes; -ENOENT for any other path.
int one_file_attributes(const char* path, const char* name, off_t size, struct stat* st);

// Opens `name` for reading only, each read reaching the server as the
// program asked for it, with no page cache or read-ahead of the kernel in
// between.
int open_one_file(const char* path, const char* name, fuse_file_info* fi);

}  // namespace torvek::testing
