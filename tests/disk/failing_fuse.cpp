/*
 * Serves an image held in memory as a single file through libfuse, and fails each read that
 * touches a chosen sector. The constructor fills an Image and passes its address to FuseMount; the
 * callbacks, run by the serving thread, get it back from the fuse context. That thread and the
 * test share the Image: the request log and the hold have a lock each, the failure count is
 * atomic, and the other fields are set before the mount starts. The destructor lets a held read go
 * first, so that the unmounting does not wait for it.
 */
#include "tests/disk/failing_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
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
  std::set<std::uint64_t> failing;
  std::chrono::milliseconds failure_wait{0};
  std::chrono::milliseconds good_read_wait{0};
  std::atomic<std::uint64_t> failed_reads{0};
  mutable std::mutex requests_lock;
  std::vector<FailingImageMount::Request> requests;
  // The read to hold, the one held now, and whether holding is over.
  mutable std::mutex hold_lock;
  // Signals both ways: the serving thread announces that a read is held, and the test announces
  // that the hold is over.
  mutable std::condition_variable hold_changed;
  std::optional<std::uint64_t> hold_at;
  bool holding = false;
};

// Holds the read until the test lets go; true when it was one to hold.
bool held(Image& image, std::uint64_t from) {
  std::unique_lock<std::mutex> lock(image.hold_lock);
  // The hold is a sector and `from` a byte offset: a hold at sector 100 matches only a read that
  // begins at byte 51200, not one that begins earlier and runs across it.
  if (!image.hold_at || from != *image.hold_at * 512) return false;
  image.holding = true;
  image.hold_changed.notify_all();
  // The wait gives up the lock, without which neither wait_until_held() nor let_go() could get in.
  image.hold_changed.wait(lock, [&] { return !image.hold_at; });
  image.holding = false;
  return true;
}

Image& served_image() { return *static_cast<Image*>(fuse_get_context()->private_data); }

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  return one_file_attributes(path, image_name, static_cast<off_t>(served_image().bytes.size()), st);
}

int open_image(const char* path, fuse_file_info* fi) { return open_one_file(path, image_name, fi); }

int read_image(const char*, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  Image& image = served_image();
  const auto from = static_cast<std::uint64_t>(offset);
  {
    // Logged before any check, so failing reads and reads past the end are listed too. The lock
    // ends with this block, so requests() can answer while the read sleeps or is held.
    const std::lock_guard<std::mutex> hold(image.requests_lock);
    image.requests.push_back({from, size});
  }
  if (from >= image.bytes.size() || size == 0) return 0;
  const std::uint64_t to = std::min<std::uint64_t>(from + size, image.bytes.size());
  // Finds the first failing sector at or after the one the read begins in. With sector 5 failing,
  // a read of 4096 bytes from 0 fails, as 5 * 512 = 2560 is below 4096; a read of 2560 bytes stops
  // just short of it and succeeds.
  const auto damaged = image.failing.lower_bound(from / 512);
  if (damaged != image.failing.end() && *damaged * 512 < to) {
    // Counted before the wait, so a read still being held is already in failed_reads().
    ++image.failed_reads;
    if (!held(image, from)) std::this_thread::sleep_for(image.failure_wait);
    return -EIO;
  }
  std::this_thread::sleep_for(image.good_read_wait);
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

struct FailingImageMount::Served {
  Image image;
  std::optional<FuseMount> mount;  // goes before the image it serves
};

FailingImageMount::FailingImageMount(std::string image, std::set<std::uint64_t> failing_sectors,
                                     std::chrono::milliseconds failure_wait,
                                     std::chrono::milliseconds good_read_wait)
    : served_(std::make_unique<Served>()) {
  served_->image.bytes = std::move(image);
  served_->image.failing = std::move(failing_sectors);
  served_->image.failure_wait = failure_wait;
  served_->image.good_read_wait = good_read_wait;
  FuseMount::Options options;
  options.what = "the failing image";
  // Comes last because requests may arrive as soon as the mount exists, and the callbacks read the
  // fields above without a lock.
  served_->mount.emplace(operations(), &served_->image, options);
}

FailingImageMount::~FailingImageMount() { let_go(); }

void FailingImageMount::hold_read_at(std::uint64_t sector) {
  const std::lock_guard<std::mutex> lock(served_->image.hold_lock);
  served_->image.hold_at = sector;
}

bool FailingImageMount::wait_until_held(std::chrono::seconds deadline) const {
  std::unique_lock<std::mutex> lock(served_->image.hold_lock);
  // Returns at once when a read is already held; at the deadline the result is the predicate's
  // value, false.
  return served_->image.hold_changed.wait_for(lock, deadline, [&] { return served_->image.holding; });
}

void FailingImageMount::let_go() {
  {
    const std::lock_guard<std::mutex> lock(served_->image.hold_lock);
    // Also cancels a hold that no read has reached yet.
    served_->image.hold_at.reset();
  }
  served_->image.hold_changed.notify_all();
}

bool FailingImageMount::mounted() const { return served_->mount->mounted(); }

const std::string& FailingImageMount::why_not() const { return served_->mount->why_not(); }

std::uint64_t FailingImageMount::failed_reads() const { return served_->image.failed_reads; }

std::vector<FailingImageMount::Request> FailingImageMount::requests() const {
  // The copy is made under the lock, as the serving thread may be adding to the list.
  const std::lock_guard<std::mutex> hold(served_->image.requests_lock);
  return served_->image.requests;
}

std::string FailingImageMount::image_path() const { return served_->mount->path() + image_name; }

}  // namespace torvek::testing
