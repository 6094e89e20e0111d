/*
 * Keeps long text in a nameless file: appends gather in memory and go out in large writes, and
 * reading back flushes first, then hands the file over piece by piece. A failed open, write or
 * read raises with the folder and the errno.
 */
#include "platform/disk/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/failure.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

constexpr std::size_t buffer_bytes = 64 * 1024;

[[noreturn]] void raise_for(const std::string& folder, int errnum) {
  raise_failure(file_access_error_for(errnum), host_reason(folder, errnum));
}

// O_TMPFILE where the file system has it; else a name taken away at once.
int open_unnamed(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three can mean that O_TMPFILE is not supported here; other errors, such as EACCES, go
  // back to the caller in errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/.torvek-map-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& folder) : folder_(folder), fd_(open_unnamed(folder)) {
  if (!fd_.valid()) raise_for(folder_, errno);
  pending_.reserve(buffer_bytes);
}

void ScratchFile::append(std::string_view text) {
  pending_.append(text);
  // Text is not split at the limit: 65,000 bytes pending plus 1,000 more are flushed together as
  // 66,000.
  if (pending_.size() >= buffer_bytes) flush();
}

void ScratchFile::flush() {
  if (const Written w = write_all(fd_.get(), pending_); w.error != 0) raise_for(folder_, w.error);
  pending_.clear();
}

void ScratchFile::read_back(const std::function<void(std::string_view)>& piece) {
  flush();
  std::string buffer(buffer_bytes, '\0');
  for (off_t at = 0;;) {
    // pread leaves the file offset at the end, so a later append still lands after the earlier
    // text.
    const ssize_t n = ::pread(fd_.get(), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise_for(folder_, errno);
    if (n == 0) return;
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

}  // namespace torvek
