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
#include <thread>

#include "tests/disk/disk_test_support.h"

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
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, view_name) != 0) return -ENOENT;
  struct stat image {};
  if (::fstat(served_view().fd, &image) != 0) return -errno;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = image.st_size;
  return 0;
}

int open_view(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, view_name) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  fi->direct_io = 1;  // every read reaches the server, no page cache between
  return 0;
}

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
  std::string mount_point;
  fuse* session = nullptr;
  bool mounted = false;
  std::thread loop;
};

ImageViewMount::ImageViewMount(std::string image) : served_(std::make_unique<Served>()) {
  served_->view.image = std::move(image);
  if (!running_as_root() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "a FUSE mount needs root and /dev/fuse";
    return;
  }
  served_->view.fd = ::open(served_->view.image.c_str(), O_RDONLY | O_CLOEXEC);
  served_->mount_point = fresh_directory("torvek-view");
  if (served_->view.fd < 0 || served_->mount_point.empty()) {
    why_not_ = "no image or no directory for the FUSE view of " + served_->view.image;
    return;
  }
  std::string program = "torvek-tests", o = "-o", options = "fsname=" + served_->view.image;
  char* argv[] = {program.data(), o.data(), options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  const fuse_operations ops = operations();
  served_->session = fuse_new(&args, &ops, sizeof ops, &served_->view);
  fuse_opt_free_args(&args);
  if (!served_->session || fuse_mount(served_->session, served_->mount_point.c_str()) != 0) {
    why_not_ = "libfuse could not mount the view of " + served_->view.image;
    return;
  }
  served_->mounted = true;
  // Several threads, so that an interrupt reaches a read that hangs.
  served_->loop = std::thread([session = served_->session] { fuse_loop_mt(session, 0); });
}

ImageViewMount::~ImageViewMount() {
  served_->view.ending = true;
  if (served_->mounted) {
    fuse_exit(served_->session);
    fuse_unmount(served_->session);
  }
  if (served_->loop.joinable()) served_->loop.join();
  if (served_->session) fuse_destroy(served_->session);
  if (!served_->mount_point.empty()) ::rmdir(served_->mount_point.c_str());
  if (served_->view.fd >= 0) ::close(served_->view.fd);
}

bool ImageViewMount::mounted() const { return served_->mounted; }

std::string ImageViewMount::view_path() const { return served_->mount_point + view_name; }

int ImageViewMount::reads_begun() const { return served_->view.begun; }

void ImageViewMount::hang_reads(std::chrono::milliseconds hang) {
  served_->view.hang = hang;
  served_->view.hanging = true;
}

int ImageViewMount::hung_reads_begun() const { return served_->view.hung; }

std::uint64_t ImageViewMount::first_hung_offset() const { return served_->view.first_hung; }

int ImageViewMount::reads_interrupted() const { return served_->view.interrupted; }

}  // namespace torvek::testing
