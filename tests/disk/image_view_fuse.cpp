#include "tests/disk/image_view_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "tests/disk/fuse_mount.h"

namespace torvek::testing {

namespace {

constexpr const char* view_name = "/view.img";

// Only reads that start a megabyte hang: the start of a read window, never
// a piece in its middle.
constexpr std::uint64_t hang_alignment = 1 << 20;

struct View {
  std::string image;
  int fd = -1;
  std::chrono::milliseconds hang{0};
  std::atomic<bool> hanging{false};
  std::atomic<int> begun{0};
  std::atomic<int> hung{0};
  std::atomic<std::uint64_t> first_hung{0};
  std::atomic<int> interrupted{0};
  std::atomic<bool> ending{false};
};

View& served_view() { return *static_cast<View*>(fuse_get_context()->private_data); }

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  struct stat image {};
  if (std::strcmp(path, view_name) == 0 && ::fstat(served_view().fd, &image) != 0) return -errno;
  return one_file_attributes(path, view_name, image.st_size, st);
}

int open_view(const char* path, fuse_file_info* fi) { return open_one_file(path, view_name, fi); }

// Hangs for the view's time, giving way at once when the kernel passes on
// the reader's signal (libfuse's intr option) or the mount goes away.
bool hang_through(View& view) {
  const auto until = std::chrono::steady_clock::now() + view.hang;
  while (std::chrono::steady_clock::now() < until) {
    if (fuse_interrupted() || view.ending) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int read_view(const char*, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  View& view = served_view();
  ++view.begun;
  const auto at = static_cast<std::uint64_t>(offset);
  if (view.hanging && at % hang_alignment == 0) {
    if (view.hung++ == 0) view.first_hung = at;
    if (!hang_through(view)) {
      ++view.interrupted;
      return -EINTR;
    }
  }
  const ssize_t got = ::pread(view.fd, out, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

extern "C" void on_interrupt(int) {}

// The reader's signals reach a read that hangs: libfuse marks the request
// interrupted and sends the serving thread SIGUSR1, which must then do no
// more than wake it.
void* start(fuse_conn_info*, fuse_config* config) {
  struct sigaction wake {};
  wake.sa_handler = on_interrupt;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR1, &wake, nullptr);
  config->intr = 1;
  config->intr_signal = SIGUSR1;
  return fuse_get_context()->private_data;
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.init = start;
  ops.getattr = get_attributes;
  ops.open = open_view;
  ops.read = read_view;
  return ops;
}

}  // namespace

struct ImageViewMount::Served {
  View view;
  std::optional<FuseMount> mount;  // goes before the view it serves
};

ImageViewMount::ImageViewMount(std::string image, bool names_its_image) : served_(std::make_unique<Served>()) {
  served_->view.image = std::move(image);
  served_->view.fd = ::open(served_->view.image.c_str(), O_RDONLY | O_CLOEXEC);
  if (served_->view.fd < 0) {
    why_not_ = "no image for the FUSE view of " + served_->view.image;
    return;
  }
  FuseMount::Options options;
  options.stem = "torvek-view";
  options.what = "the view of " + served_->view.image;
  if (names_its_image) options.fsname = served_->view.image;
  options.many_threads = true;
  served_->mount.emplace(operations(), &served_->view, options);
}

ImageViewMount::~ImageViewMount() {
  served_->view.ending = true;
  served_->mount.reset();
  if (served_->view.fd >= 0) ::close(served_->view.fd);
}

bool ImageViewMount::mounted() const { return served_->mount && served_->mount->mounted(); }

const std::string& ImageViewMount::why_not() const { return served_->mount ? served_->mount->why_not() : why_not_; }

std::string ImageViewMount::view_path() const { return served_->mount ? served_->mount->path() + view_name : ""; }

int ImageViewMount::reads_begun() const { return served_->view.begun; }

void ImageViewMount::hang_reads(std::chrono::milliseconds hang) {
  served_->view.hang = hang;
  served_->view.hanging = true;
}

int ImageViewMount::hung_reads_begun() const { return served_->view.hung; }

std::uint64_t ImageViewMount::first_hung_offset() const { return served_->view.first_hung; }

int ImageViewMount::reads_interrupted() const { return served_->view.interrupted; }

}  // namespace torvek::testing
