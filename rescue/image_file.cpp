/*
 * Opens or creates the image, checks and locks it, grows it to size, then hands the descriptor to
 * an ImageFile that writes at given offsets. A problem while opening comes back as text in the
 * result, while a failed write or sync is raised.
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

namespace torvek {

namespace {

// The mask can only be read by setting it, so it is put straight back. A mask of 022 gives 0644.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

[[noreturn]] void raise_for(const std::string& path, int errnum) {
  raise_failure(file_access_error_for(errnum), host_reason(path, errnum));
}

ImageOpen refused(std::string problem) { return {nullptr, false, std::move(problem)}; }

}  // namespace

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

ImageOpen open_image_file(const std::string& path, std::uint64_t size) {
  // O_NONBLOCK: a FIFO in IMAGE's place is refused below, not waited on.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool created = false;
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd.valid() && errno == ENOENT) {
    // O_EXCL makes the open fail if the file has appeared since the first try, so created is true
    // only for a file made here.
    fd = UniqueFd(::open(path.c_str(), flags | O_CREAT | O_EXCL, creation_mode()));
    created = fd.valid();
  }
  if (!fd.valid()) {
    if (errno == ELOOP) return refused("cannot write " + path + ": it is a symbolic link");
    return refused("cannot write " + host_reason(path, errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refused("cannot write " + host_reason(path, errno));
  if (!S_ISREG(st.st_mode)) return refused("cannot write " + path + ": it is not a regular file");
  // Taken before the size is touched, so a refused run leaves the other's image alone. The lock
  // lasts as long as the open descriptor, which the ImageFile takes over.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return refused("cannot write " + path + ": another rescue is writing it");
  if (const int now = ::fcntl(fd.get(), F_GETFL); now >= 0) ::fcntl(fd.get(), F_SETFL, now & ~O_NONBLOCK);
  // Only a shorter file is resized; the added range reads as zeros.
  if (static_cast<std::uint64_t>(st.st_size) < size && ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
    return refused("cannot write " + host_reason(path, errno));
  return {std::make_unique<ImageFile>(std::move(fd), path), created, ""};
}

}  // namespace torvek
