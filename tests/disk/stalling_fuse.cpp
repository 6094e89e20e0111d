/*
 * Serves one image held in memory through FUSE and parks the reads that cover a chosen byte. The
 * handlers and the test's own threads share one Image: a parked read sets `stalled` and wakes the
 * waiter, then sleeps until `release` sets `released`, and answers EIO. The lock guards those two
 * flags only; the bytes and the stall position are filled in before the mount starts and not
 * changed afterwards, so handlers read them without it.
 */
#include "tests/disk/stalling_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/disk/fuse_mount.h"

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

// Works only inside a FUSE callback, where the context of the current request exists.
Image& served_image() { return *static_cast<Image*>(fuse_get_context()->private_data); }

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  return one_file_attributes(path, image_name, static_cast<off_t>(served_image().bytes.size()), st);
}

int open_image(const char* path, fuse_file_info* fi) { return open_one_file(path, image_name, fi); }

int read_image(const char*, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  Image& image = served_image();
  const auto from = static_cast<std::uint64_t>(offset);
  if (from >= image.bytes.size() || size == 0) return 0;
  const std::uint64_t to = std::min<std::uint64_t>(from + size, image.bytes.size());
  // The range is half-open: with the stall at byte 1000, a 512-byte read at 512 covers 512 to 1023
  // and is held, while one at 1024 is served. As `to` is cut to the image's size, a stall position
  // past the end holds nothing.
  if (from <= image.stall_at && image.stall_at < to) {
    std::unique_lock<std::mutex> held(image.lock);
    // Never set back, so a wait that begins after the read was caught still returns true at once.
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
  std::optional<FuseMount> mount;  // goes before the image it serves
};

StallingImageMount::StallingImageMount(std::string image, std::uint64_t stall_at)
    : served_(std::make_unique<Served>()) {
  served_->image.bytes = std::move(image);
  served_->image.stall_at = stall_at;
  FuseMount::Options options;
  options.what = "the stalling image";
  // Others may look at the image (a second program stats it) while a
  // read is held.
  options.many_threads = true;
  // Comes last because requests can arrive as soon as the mount is up.
  served_->mount.emplace(operations(), &served_->image, options);
}

StallingImageMount::~StallingImageMount() { release(); }

bool StallingImageMount::mounted() const { return served_->mount->mounted(); }

const std::string& StallingImageMount::why_not() const { return served_->mount->why_not(); }

std::string StallingImageMount::image_path() const { return served_->mount->path() + image_name; }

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
