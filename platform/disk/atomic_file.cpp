/*
 * Saves a file by way of a temporary sibling that takes the target's place in the last step. The
 * string overload wraps its text as a one-piece writer, so both overloads run through one
 * sequence: create, set mode, write, sync, close, rename. An exception from any step of it, the
 * caller's writer included, unlinks the temporary and travels on. Messages name the final path,
 * not the temporary one.
 */
#include "platform/disk/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/failure.h"
#include "platform/base/unique_fd.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void raise_for(const std::string& path, int errnum) {
  raise_failure(file_access_error_for(errnum), path + ": " + std::strerror(errnum));
}

void write_all_or_raise(int fd, std::string_view text, const std::string& path) {
  if (const Written w = write_all(fd, text); w.error != 0) raise_for(path, w.error);
}

// umask can be read only by setting it, so the old mask is put back at once; a mask of 022 gives
// 0644.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view text) {
  write_file_atomically(path, [text](const TextSink& sink) { sink(text); });
}

void write_file_atomically(const std::string& path, const std::function<void(const TextSink&)>& write_text) {
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) raise_for(path, errno);
  try {
    // mkstemp creates the file with mode 0600; without this the renamed file would be closed to
    // other users.
    if (::fchmod(fd.get(), creation_mode()) != 0) raise_for(path, errno);
    write_text([&](std::string_view piece) { write_all_or_raise(fd.get(), piece, path); });
    if (::fsync(fd.get()) != 0) raise_for(path, errno);
    // Ownership is released before the close, so `fd` does not close the same number again if this
    // raises.
    if (::close(fd.release()) != 0) raise_for(path, errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) raise_for(path, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename itself is on the disk once the directory is synced.
  UniqueFd directory(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is already in place here, so a failed sync is not raised.
  if (directory.valid()) ::fsync(directory.get());
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace torvek
