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

// The read-only attribute of a DOS file is the owner-write bit here, and it
// holds for root as well.
bool existing_read_only_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

OutputFile::~OutputFile() {
  if (!is_open()) return;
  write_all(fd_.get(), pending_);
  ::fsync(fd_.get());
}

void OutputFile::open(const std::string& host_path) {
  if (is_open()) raise_failure(err::file_already_open);
  if (existing_read_only_file(host_path)) raise_failure(err::path_file_access_error);
  int fd;
  do fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // O_NOFOLLOW reports a symbolic link of the name as ELOOP.
    raise_failure(errno == ENOENT || errno == ENOTDIR ? err::path_not_found : file_access_error_for(errno));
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
