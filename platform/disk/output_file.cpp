#include "platform/disk/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/failure.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

struct WriteResult {
  std::size_t written = 0;
  int error = 0;
};

WriteResult write_all(int fd, std::string_view bytes) {
  WriteResult r;
  while (r.written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + r.written, bytes.size() - r.written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = errno;
      break;
    }
    // A disk that takes nothing more is full.
    if (n == 0) {
      r.error = ENOSPC;
      break;
    }
    r.written += static_cast<std::size_t>(n);
  }
  return r;
}

bool disk_full(int errnum) { return error_number_for(errnum) == err::disk_full; }

// What an existing entry of the output file's name rules out before it is
// opened: anything but a regular file (a device node, a FIFO, a socket, a
// folder, a symbolic link), which the open must never write into or wait
// on, and a read-only file. The read-only attribute of a DOS file is the
// owner-write bit here, and it holds for root as well.
bool refused_as_output(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0;
}

// O_NONBLOCK: a FIFO put in place of the file after the check above makes
// the open fail or return at once instead of waiting for a reader.
int open_for_output(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool is_regular_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

OutputFile::~OutputFile() {
  if (!is_open()) return;
  write_all(fd_.get(), pending_);
  ::fsync(fd_.get());
}

void OutputFile::open(const std::string& host_path) {
  if (is_open()) raise_failure(err::file_already_open);
  if (refused_as_output(host_path)) raise_failure(err::path_file_access_error);
  const int fd = open_for_output(host_path);
  if (fd < 0) {
    // O_NOFOLLOW reports a symbolic link of the name as ELOOP, and a FIFO
    // without a reader comes back as ENXIO: both are access errors here.
    if (errno == ENOENT || errno == ENOTDIR) raise_failure(err::path_not_found);
    raise_failure(errno == ENXIO ? err::path_file_access_error : file_access_error_for(errno));
  }
  // Whatever slipped in between the check and the open is still no output file.
  if (!is_regular_file(fd)) {
    ::close(fd);
    raise_failure(err::path_file_access_error);
  }
  fd_ = UniqueFd(fd);
  pending_.clear();
  pending_.reserve(output_buffer_bytes);
}

void OutputFile::append(std::string_view bytes) {
  if (!is_open()) raise_failure(err::path_file_access_error);
  pending_.append(bytes);
  if (pending_.size() >= output_buffer_bytes) flush();
}

void OutputFile::flush() {
  const WriteResult r = write_all(fd_.get(), pending_);
  if (r.error == 0) {
    pending_.clear();
    return;
  }
  if (disk_full(r.error)) close_and_raise(err::disk_full);
  // The file stays open; what failed to reach it is dropped, so a later
  // close does not write it behind bytes that came after.
  pending_.clear();
  raise_failure(error_number_for(r.error));
}

void OutputFile::close() {
  if (!is_open()) return;
  const WriteResult r = write_all(fd_.get(), pending_);
  if (r.error != 0) close_and_raise(error_number_for(r.error));
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) close_and_raise(error_number_for(errno));
  pending_.clear();
  const int fd = fd_.release();
  if (::close(fd) != 0 && errno != EINTR) raise_failure(error_number_for(errno));
}

void OutputFile::close_and_raise(int number) {
  pending_.clear();
  fd_.reset();
  raise_failure(number);
}

}  // namespace torvek
