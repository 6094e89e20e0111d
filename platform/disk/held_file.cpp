/*
 * Keeps two names in one held folder: the wanted one and a random temporary beside it. The
 * constructor checks the wanted name and takes the first temporary; replace fills it, renames it
 * into place and takes the next. The file calls go through the folder's descriptor, so both names
 * stay in the same folder even if its path is renamed meanwhile. temporary_ is non-empty while a
 * file awaits its rename, and both replace and the destructor go by it.
 */
#include "platform/disk/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/base/failure.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

// Short, so that a name near the file system's limit still has room: the
// temporary name is never the name with something added.
constexpr std::size_t random_letters = 8;
constexpr int names_tried = 100;

// "/out/map" gives "/out", "/map" gives "/", and a bare "map" gives ".".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name, which the constructor refuses as a directory.
std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string random_name() {
  static std::mt19937_64 draw{std::random_device{}()};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".torvek-";
  // sizeof counts the closing NUL, so one is taken off to draw from the 36 letters and digits
  // alone.
  for (std::size_t i = 0; i < random_letters; ++i) name += letters[draw() % (sizeof letters - 1)];
  return name;
}

}  // namespace

HeldFile::HeldFile(const std::string& path) : path_(path), name_(name_in_folder(path)) {
  const std::string folder = folder_of(path);
  folder_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) raise_failure(error_number_for(errno), host_reason(folder, errno));
  if (name_.empty() || name_ == "." || name_ == "..") raise_for(EISDIR);
  // The short temporary name would not reveal a wanted name that is too long, so its length is
  // checked here; -1 means no known limit.
  const long longest = ::fpathconf(folder_.get(), _PC_NAME_MAX);
  if (longest > 0 && name_.size() > static_cast<std::size_t>(longest)) raise_for(ENAMETOOLONG);
  struct stat st {};
  if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    raise_failure(err::path_file_access_error, path_ + ": not a regular file");
  take_temporary();
}

HeldFile::~HeldFile() {
  if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

void HeldFile::raise_for(int errnum) const {
  raise_failure(file_access_error_for(errnum), host_reason(path_, errnum));
}

void HeldFile::take_temporary() {
  for (int tries = 0; tries < names_tried; ++tries) {
    const std::string name = random_name();
    const int fd = ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = UniqueFd(fd);
      temporary_ = name;
      return;
    }
    // Only a name already in use is worth another draw.
    if (errno != EEXIST) raise_for(errno);
  }
  raise_for(EEXIST);
}

void HeldFile::replace(const std::function<void(const TextSink&)>& write_text) {
  if (temporary_.empty()) take_temporary();
  int failure = 0;
  write_text([&](std::string_view piece) {
    // The sink returns nothing, so the first failure is kept and later pieces are dropped.
    if (failure == 0) failure = write_all(file_.get(), piece).error;
  });
  if (failure == 0 && ::fsync(file_.get()) != 0) failure = errno;
  // Taken before the rename, so that a failure here still leaves the old file in place; the rename
  // keeps the inode.
  struct stat put {};
  if (failure == 0 && ::fstat(file_.get(), &put) != 0) failure = errno;
  if (failure == 0 && ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    // The next try starts from an empty temporary file.
    if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0) {
      ::unlinkat(folder_.get(), temporary_.c_str(), 0);
      temporary_.clear();
    }
    raise_for(failure);
  }
  put_device_ = put.st_dev;
  put_inode_ = put.st_ino;
  put_ = std::move(file_);
  temporary_.clear();
  // The rename itself is on the disk once the folder is synced.
  ::fsync(folder_.get());
  // This replacement is done; a folder that takes no new file now is told
  // at the next one.
  try {
    take_temporary();
  } catch (const Failure&) {
  }
}

void HeldFile::withdraw() {
  struct stat st {};
  if (!put_.valid() || ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Another file may have been put at the name since.
  if (st.st_dev != put_device_ || st.st_ino != put_inode_) return;
  ::unlinkat(folder_.get(), name_.c_str(), 0);
  ::fsync(folder_.get());
  // With put_ empty, a second call returns at once.
  put_.reset();
  put_inode_ = 0;
}

}  // namespace torvek
