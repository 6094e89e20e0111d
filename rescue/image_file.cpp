/*
 * Opens, locks, grows and writes the image through one descriptor. What goes wrong in opening or
 * growing comes back as a line of text, while a failed write or sync is raised as a Failure. The
 * lock is taken before the size is read, and it lasts as long as the ImageFile that then owns the
 * descriptor.
 */
#include "rescue/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/failure.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/plain_file.h"

namespace torvek {

namespace {

[[noreturn]] void raise_for(const std::string& path, int errnum) {
  raise_failure(file_access_error_for(errnum), host_reason(path, errnum));
}

std::string in_use_line(const std::string& path) {
  return "cannot write " + path + ": a torvek rescue or torvek mount of it is running";
}

ImageOpen refused(std::string problem) { return {nullptr, false, 0, std::move(problem)}; }

}  // namespace

// sync_file_range only starts the writing and makes nothing durable, so its result is not looked
// at; the bytes may be counted on only after sync().
void ImageFile::write(std::uint64_t pos, const char* bytes, std::size_t size) {
  if (const Written w = write_all_at(fd_.get(), std::string_view(bytes, size), pos); w.error != 0)
    raise_for(path_, w.error);
  // The disk starts on these bytes now, so the sync before the next map
  // save finds little left to wait for.
  ::sync_file_range(fd_.get(), static_cast<off_t>(pos), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void ImageFile::sync() {
  if (::fdatasync(fd_.get()) != 0) raise_for(path_, errno);
}

ImageOpen open_image_file(int folder, const std::string& leaf, const std::string& path) {
  // O_NONBLOCK: a FIFO in IMAGE's place is refused, not waited on.
  PlainOpen o = open_plain(folder, leaf, O_RDWR, new_file_mode());
  if (!o.problem.empty()) return refused("cannot write " + path + ": it is " + o.problem + ", not a regular file");
  if (!o.fd.valid()) return refused("cannot write " + host_reason(path, o.error));
  // The lock belongs to the open file, so it moves into the ImageFile with the descriptor and goes
  // when that is closed. LOCK_NB makes a held image a refusal at once, not a wait.
  if (::flock(o.fd.get(), LOCK_EX | LOCK_NB) != 0) return refused(in_use_line(path));
  struct stat st {};
  if (::fstat(o.fd.get(), &st) != 0) {
    // Kept first, as unlinkat may overwrite errno. Only a file made by this call is removed; one
    // found there stays.
    const int error = errno;
    if (o.created) ::unlinkat(folder, leaf.c_str(), 0);
    return refused("cannot write " + host_reason(path, error));
  }
  return {std::make_unique<ImageFile>(std::move(o.fd), path), o.created, static_cast<std::uint64_t>(st.st_size), ""};
}

std::string image_in_use_problem(int folder, const std::string& leaf, const std::string& path) {
  const PlainOpen o = open_plain(folder, leaf, O_RDONLY);
  // An image that cannot be opened gives "" too. A lock won here is dropped when `o` closes on
  // return, so the answer holds only for that moment and open_image_file must still take its own.
  if (!o.fd.valid() || ::flock(o.fd.get(), LOCK_EX | LOCK_NB) == 0) return "";
  return in_use_line(path);
}

std::string ImageFile::grow_to(std::uint64_t size) {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return "cannot write " + host_reason(path_, errno);
  // ftruncate would also cut a longer file, so it is called only when the image is shorter than
  // `size`.
  if (static_cast<std::uint64_t>(st.st_size) < size && ::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0)
    return "cannot write " + host_reason(path_, errno);
  return "";
}

}  // namespace torvek
