#include "mount/disk_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  if (const int error = s.server.prepare(pos, n); error != 0) return static_cast<void>(fuse_reply_err(req, error));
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

// Serves requests until the file system is unmounted (the kernel ends the
// session) or a stop signal comes. One thread serves: the requests of a
// program come one at a time, and more threads only woke for nothing
// (measured with 4 KiB reads at random: 0.6 s for 65,536 with one thread,
// 1.0 s with two, 1.5 s with four). Requests are taken as long as there
// are any; the wait comes only when there are none, and a stop signal
// cuts it short, as it cuts short a read of the source that hangs.
void serve(fuse_session* session, DiskServer& server, const StopSignals& signals) {
  const int fd = fuse_session_fd(session);
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fuse_buf buf {};
  while (!fuse_session_exited(session) && signals.received() == 0) {
    const int got = fuse_session_receive_buf(session, &buf);
    if (got == -EAGAIN) {
      server.tick();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, idle_milliseconds) < 0 && errno != EINTR) break;
      continue;
    }
    if (got == -EINTR) continue;
    if (got <= 0) break;  // unmounted
    fuse_session_process_buf(session, &buf);
    server.tick();
  }
  std::free(buf.mem);
}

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
  serve(session, server, signals);
  const int sig = signals.received();
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  return {sig, ""};
}

}  // namespace torvek
