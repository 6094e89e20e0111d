#include "mount/disk_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/unique_fd.h"

namespace torvek {

namespace {

constexpr fuse_ino_t root_inode = FUSE_ROOT_ID;
constexpr fuse_ino_t disk_inode = 2;
// Neither the folder nor the file ever changes while it is mounted.
constexpr double attribute_seconds = 86400;
constexpr int idle_milliseconds = 1000;
// The largest read asked of the server: a reply of it and its header fits
// a pipe of the size any process may make (1 MiB), so that it goes out by
// splice, without a copy through this process.
constexpr unsigned largest_request = 960 * 1024;

struct Served {
  const DiskMountSettings& settings;
  DiskServer& server;
  // The server is asked by one thread at a time: the map and the reads of
  // the source are one, whichever program asks. The bytes then go out of
  // the image without it.
  std::mutex asking{};

  int prepare(std::uint64_t pos, std::size_t size) {
    const std::lock_guard<std::mutex> hold(asking);
    return server.prepare(pos, size);
  }
  void tick() {
    const std::lock_guard<std::mutex> hold(asking);
    server.tick();
  }
};

Served& served(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

struct stat attributes_of(fuse_ino_t ino, const DiskMountSettings& s) {
  struct stat st {};
  st.st_ino = ino;
  if (ino == root_inode) {
    st.st_mode = S_IFDIR | 0555;
    st.st_nlink = 2;
  } else {
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(s.size);
    st.st_blocks = static_cast<blkcnt_t>((s.size + 511) / 512);
  }
  return st;
}

void on_init(void*, fuse_conn_info* conn) {
  // Replies straight from the image's pages into the reader's, without a
  // copy through this process where the kernel allows it.
  if (conn->capable & FUSE_CAP_SPLICE_WRITE) conn->want |= FUSE_CAP_SPLICE_WRITE;
  if (conn->capable & FUSE_CAP_SPLICE_MOVE) conn->want |= FUSE_CAP_SPLICE_MOVE;
  // libfuse tells the kernel its largest request by this.
  conn->max_write = largest_request;
  conn->max_read = largest_request;
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  if (parent != root_inode || std::strcmp(name, disk_file_name) != 0) return static_cast<void>(fuse_reply_err(req, ENOENT));
  fuse_entry_param e {};
  e.ino = disk_inode;
  e.attr = attributes_of(disk_inode, served(req).settings);
  e.attr_timeout = attribute_seconds;
  e.entry_timeout = attribute_seconds;
  fuse_reply_entry(req, &e);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  if (ino != root_inode && ino != disk_inode) return static_cast<void>(fuse_reply_err(req, ENOENT));
  const struct stat st = attributes_of(ino, served(req).settings);
  fuse_reply_attr(req, &st, attribute_seconds);
}

void on_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (ino != disk_inode) return static_cast<void>(fuse_reply_err(req, EISDIR));
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return static_cast<void>(fuse_reply_err(req, EROFS));
  // Every read reaches the server as the program asked for it, with no
  // page cache or read-ahead of the kernel's between: nothing is read
  // ahead of a program, so the source is read for no more than programs
  // want, one read that fails takes no neighbour's sectors with it, and
  // the bytes go by splice from the image's pages to the program's buffer
  // (measured: faster than through the kernel's cache of small pages).
  fi->direct_io = 1;
  fuse_reply_open(req, fi);
}

void on_read(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, fuse_file_info*) {
  Served& s = served(req);
  if (ino != disk_inode) return static_cast<void>(fuse_reply_err(req, EISDIR));
  const auto pos = static_cast<std::uint64_t>(off);
  if (pos >= s.settings.size || size == 0) return static_cast<void>(fuse_reply_buf(req, nullptr, 0));
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, s.settings.size - pos));
  if (const int error = s.prepare(pos, n); error != 0) return static_cast<void>(fuse_reply_err(req, error));
  fuse_bufvec data = FUSE_BUFVEC_INIT(n);
  data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
  data.buf[0].fd = s.settings.image_fd;
  data.buf[0].pos = off;
  fuse_reply_data(req, &data, FUSE_BUF_SPLICE_MOVE);
}

void on_readdir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t off, fuse_file_info*) {
  if (ino != root_inode) return static_cast<void>(fuse_reply_err(req, ENOTDIR));
  const struct {
    const char* name;
    fuse_ino_t ino;
  } entries[] = {{".", root_inode}, {"..", root_inode}, {disk_file_name, disk_inode}};
  std::vector<char> out(size);
  std::size_t used = 0;
  for (auto i = static_cast<std::size_t>(off); i < std::size(entries); ++i) {
    struct stat st {};
    st.st_ino = entries[i].ino;
    st.st_mode = entries[i].ino == root_inode ? S_IFDIR : S_IFREG;
    const std::size_t need = fuse_add_direntry(req, out.data() + used, size - used, entries[i].name, &st,
                                               static_cast<off_t>(i + 1));
    if (need > size - used) break;
    used += need;
  }
  fuse_reply_buf(req, out.data(), used);
}

fuse_lowlevel_ops operations() {
  fuse_lowlevel_ops ops {};
  ops.init = on_init;
  ops.lookup = on_lookup;
  ops.getattr = on_getattr;
  ops.open = on_open;
  ops.read = on_read;
  ops.readdir = on_readdir;
  return ops;
}

// An option value as libfuse's option parser takes it: commas and
// backslashes escaped.
std::string escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The threads that serve one session: each waits for a request or for
// the word to stop, which the first to see an unmount or a stop signal
// gives the others (and a signal of its own to each, so that one in a
// read of the source that hangs comes back at once).
class Servers {
 public:
  Servers(fuse_session* session, Served& served, const StopSignals& signals)
      : session_(session), served_(served), signals_(signals) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      stop_read_ = UniqueFd(ends[0]);
      stop_write_ = UniqueFd(ends[1]);
    }
    // Several threads read the one device; each takes what is there and
    // goes back to waiting, never blocking in the read itself.
    const int fd = fuse_session_fd(session_);
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }

  void run(int threads) {
    std::vector<std::thread> others;
    handles_.push_back(::pthread_self());
    for (int i = 1; i < threads; ++i) others.emplace_back([this] { serve(); });
    {
      const std::lock_guard<std::mutex> hold(handles_lock_);
      for (std::thread& t : others) handles_.push_back(t.native_handle());
    }
    serve();
    for (std::thread& t : others) t.join();
  }

 private:
  void stop() {
    if (stopping_.exchange(true)) return;
    fuse_session_exit(session_);
    // A full pipe has the word in it already.
    if (stop_write_.valid() && ::write(stop_write_.get(), "x", 1) < 0) {
    }
    if (const int sig = signals_.received(); sig != 0) {
      const std::lock_guard<std::mutex> hold(handles_lock_);
      for (const pthread_t t : handles_)
        if (!::pthread_equal(t, ::pthread_self())) ::pthread_kill(t, sig);
    }
  }

  void serve() {
    fuse_buf buf {};
    const int fd = fuse_session_fd(session_);
    while (!stopping_ && !fuse_session_exited(session_) && signals_.received() == 0) {
      // Requests are taken as long as there are any; the wait comes only
      // when there are none.
      const int got = fuse_session_receive_buf(session_, &buf);
      if (got == -EAGAIN) {
        served_.tick();
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
        const int ready = ::poll(p, stop_read_.valid() ? 2 : 1, idle_milliseconds);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && p[1].revents != 0) break;
        continue;
      }
      if (got == -EINTR) continue;
      if (got <= 0) break;  // unmounted
      fuse_session_process_buf(session_, &buf);
      served_.tick();
    }
    std::free(buf.mem);
    stop();
  }

  fuse_session* session_;
  Served& served_;
  const StopSignals& signals_;
  UniqueFd stop_read_, stop_write_;
  std::atomic<bool> stopping_{false};
  std::mutex handles_lock_;
  std::vector<pthread_t> handles_;
};

}  // namespace

DiskMountEnd serve_disk(const DiskMountSettings& settings, DiskServer& server, const StopSignals& signals) {
  Served s{settings, server};
  const fuse_lowlevel_ops ops = operations();
  std::string program = "torvek", o = "-o";
  std::string options = "ro,default_permissions,subtype=torvek,max_read=" + std::to_string(largest_request) +
                        ",fsname=" + escaped(settings.source_name);
  std::vector<char*> argv = {program.data(), o.data(), options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv.data());
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &s);
  fuse_opt_free_args(&args);
  if (!session) return {0, "libfuse could not start a file system"};
  if (fuse_session_mount(session, settings.mountpoint.c_str()) != 0) {
    fuse_session_destroy(session);
    return {0, "cannot mount on " + settings.mountpoint + ": libfuse could not mount it (is /dev/fuse there?)"};
  }
  Servers(session, s, signals).run(settings.threads);
  const int sig = signals.received();
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  return {sig, ""};
}

}  // namespace torvek
