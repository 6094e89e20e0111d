#include "tests/disk/stalling_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/disk/disk_test_support.h"

namespace torvek::testing {

namespace {

constexpr const char* image_name = "/disk.img";

struct Image {
  std::string bytes;
  std::uint64_t stall_at = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool stalled = false;   // a read is being held
  bool released = false;  // the mount goes away: held reads fail
};

Image& served_image() { return *static_cast<Image*>(fuse_get_context()->private_data); }

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, image_name) != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(served_image().bytes.size());
  return 0;
}

int open_image(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, image_name) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  // Every read reaches this server as the program asked for it, with no
  // page cache or read-ahead of the kernel in between.
  fi->direct_io = 1;
  return 0;
}

int read_image(const char*, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  Image& image = served_image();
  const auto from = static_cast<std::uint64_t>(offset);
  if (from >= image.bytes.size() || size == 0) return 0;
  const std::uint64_t to = std::min<std::uint64_t>(from + size, image.bytes.size());
  if (from <= image.stall_at && image.stall_at < to) {
    std::unique_lock<std::mutex> held(image.lock);
    image.stalled = true;
    image.changed.notify_all();
    image.changed.wait(held, [&] { return image.released; });
    return -EIO;
  }
  std::memcpy(out, image.bytes.data() + from, to - from);
  return static_cast<int>(to - from);
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = get_attributes;
  ops.open = open_image;
  ops.read = read_image;
  return ops;
}

}  // namespace

struct StallingImageMount::Served {
  Image image;
  std::string mount_point;
  fuse* session = nullptr;
  bool mounted = false;
  std::thread loop;
};

StallingImageMount::StallingImageMount(std::string image, std::uint64_t stall_at)
    : served_(std::make_unique<Served>()) {
  served_->image.bytes = std::move(image);
  served_->image.stall_at = stall_at;
  if (!running_as_root() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "a FUSE mount needs root and /dev/fuse";
    return;
  }
  served_->mount_point = fresh_directory("torvek-fuse");
  if (served_->mount_point.empty()) {
    why_not_ = "no directory for the FUSE mount";
    return;
  }
  char program[] = "torvek-tests";
  char* argv[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  const fuse_operations ops = operations();
  served_->session = fuse_new(&args, &ops, sizeof ops, &served_->image);
  fuse_opt_free_args(&args);  // what fuse_new added to them
  if (!served_->session || fuse_mount(served_->session, served_->mount_point.c_str()) != 0) {
    why_not_ = "libfuse could not mount the stalling image";
    return;
  }
  served_->mounted = true;
  served_->loop = std::thread([session = served_->session] { fuse_loop(session); });
}

StallingImageMount::~StallingImageMount() {
  release();
  if (served_->mounted) {
    fuse_exit(served_->session);
    fuse_unmount(served_->session);
  }
  if (served_->loop.joinable()) served_->loop.join();
  if (served_->session) fuse_destroy(served_->session);
  if (!served_->mount_point.empty()) ::rmdir(served_->mount_point.c_str());
}

bool StallingImageMount::mounted() const { return served_->mounted; }

std::string StallingImageMount::image_path() const { return served_->mount_point + image_name; }

void StallingImageMount::release() {
  {
    std::lock_guard<std::mutex> held(served_->image.lock);
    served_->image.released = true;
  }
  served_->image.changed.notify_all();
}

bool StallingImageMount::wait_until_stalled(std::chrono::seconds deadline) const {
  std::unique_lock<std::mutex> held(served_->image.lock);
  return served_->image.changed.wait_for(held, deadline, [&] { return served_->image.stalled; });
}

}  // namespace torvek::testing
