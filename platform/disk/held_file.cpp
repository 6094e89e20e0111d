#include "platform/disk/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/base/failure.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"

namespace torvek {

namespace {

// Short, so that a name near the file system's limit still has room: the
// temporary name is never the name with something added.
constexpr std::size_t random_letters = 8;
constexpr int names_tried = 100;

constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// What a locked file's temporary names add to its name.
constexpr const char* temporary_mark = ".torvek-";

std::string random_letters_text() {
  static std::mt19937_64 draw{std::random_device{}()};
  std::string text;
  for (std::size_t i = 0; i < random_letters; ++i) text += letters[draw() % (sizeof letters - 1)];
  return text;
}

// NAME.torvek-xxxxxxxx: one a holder of NAME made.
bool is_temporary_of(const std::string& entry, const std::string& name) {
  const std::string stem = name + temporary_mark;
  if (entry.size() != stem.size() + random_letters || entry.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < entry.size(); ++i)
    if (std::strchr(letters, entry[i]) == nullptr) return false;
  return true;
}

}  // namespace

HeldFile::HeldFile(const std::string& path, Lock lock) : HeldFile(name_in_folder(path), lock) {}

HeldFile::HeldFile(NameInFolder n, Lock lock) : path_(n.path), lock_(lock) {
  const std::string& path = path_;
  name_ = n.leaf;
  folder_ = std::move(n.folder);
  if (!folder_.valid()) raise_failure(error_number_for(n.error), host_reason(parent_of(path), n.error));
  if (name_.empty() || name_ == "." || name_ == "..") raise_for(EISDIR);
  const long longest = ::fpathconf(folder_.get(), _PC_NAME_MAX);
  if (longest > 0 && name_.size() > static_cast<std::size_t>(longest)) raise_for(ENAMETOOLONG);
  if (!plain_name_problem(folder_.get(), name_).empty())
    raise_failure(err::path_file_access_error, path_ + ": not a regular file");
  if (lock_ == Lock::exclusive) {
    take_locked();
    remove_left_temporaries();
  }
  take_temporary();
}

void HeldFile::take_locked() {
  // The file at the name may be renamed over by its holder between the
  // open and the lock: the lock counts only on the file still there.
  for (int tries = 0; tries < names_tried; ++tries) {
    PlainOpen o = open_plain(folder_.get(), name_, O_RDWR, new_file_mode());
    if (!o.problem.empty()) raise_failure(err::path_file_access_error, path_ + ": not a regular file");
    if (!o.fd.valid()) raise_for(o.error);
    if (::flock(o.fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (o.created) ::unlinkat(folder_.get(), name_.c_str(), 0);
      if (error == EWOULDBLOCK)
        raise_failure(err::path_file_access_error, path_ + std::string(held_file_in_use));
      raise_for(error);
    }
    struct stat held {}, named {};
    if (::fstat(o.fd.get(), &held) == 0 &&
        ::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      put_device_ = held.st_dev;
      put_inode_ = held.st_ino;
      put_ = std::move(o.fd);
      created_ = o.created;
      if (created_) ::fsync(folder_.get());
      return;
    }
  }
  raise_for(EAGAIN);
}

void HeldFile::remove_left_temporaries() {
  const int fd = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  // Under the lock nobody else writes this name's temporary files: those
  // there are what a killed holder left.
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    struct stat st {};
    if (!is_temporary_of(entry, name_) || ::fstatat(folder_.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    ::unlinkat(folder_.get(), e->d_name, 0);
  }
  ::closedir(dir);
}

std::string HeldFile::temporary_name() const {
  // A locked file's carry its name, so that the next holder knows them;
  // another's are short, so that a name near the file system's limit
  // still has room.
  const long longest = ::fpathconf(folder_.get(), _PC_NAME_MAX);
  const std::string marked = name_ + temporary_mark + random_letters_text();
  if (lock_ == Lock::exclusive && (longest <= 0 || marked.size() <= static_cast<std::size_t>(longest))) return marked;
  return temporary_mark + random_letters_text();
}

PlainText HeldFile::taken_text(std::size_t limit) const {
  if (!put_.valid()) return {std::string(), 0};
  return read_plain_text(put_.get(), limit);
}

int HeldFile::taken_pieces(std::size_t limit, const std::function<bool(std::string_view)>& piece) const {
  if (!put_.valid()) return 0;
  return read_plain_pieces(put_.get(), limit, piece);
}

std::uint64_t HeldFile::taken_size() const {
  struct stat st {};
  if (!put_.valid() || ::fstat(put_.get(), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

HeldFile::~HeldFile() {
  if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

void HeldFile::raise_for(int errnum) const {
  if (errnum == EEXIST && !plain_name_problem(folder_.get(), name_).empty())
    raise_failure(err::path_file_access_error, path_ + ": not a regular file");
  raise_failure(file_access_error_for(errnum), host_reason(path_, errnum));
}

void HeldFile::take_temporary() {
  for (int tries = 0; tries < names_tried; ++tries) {
    const std::string name = temporary_name();
    const int fd = ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = UniqueFd(fd);
      temporary_ = name;
      // Locked before it can be at the name, so that the name is never
      // free for another holder.
      if (lock_ == Lock::exclusive) ::flock(fd, LOCK_EX | LOCK_NB);
      return;
    }
    if (errno != EEXIST) raise_for(errno);
  }
  raise_for(EEXIST);
}

void HeldFile::replace(const std::function<void(const TextSink&)>& write_text) {
  if (temporary_.empty()) take_temporary();
  int failure = 0;
  write_text([&](std::string_view piece) {
    if (failure == 0) failure = write_all(file_.get(), piece).error;
  });
  if (failure == 0 && ::fsync(file_.get()) != 0) failure = errno;
  struct stat put {};
  if (failure == 0 && ::fstat(file_.get(), &put) != 0) failure = errno;
  // Whatever came at the name meanwhile is not replaced unless it is a
  // regular file: a device node or a FIFO stays what it is.
  if (failure == 0 && !plain_name_problem(folder_.get(), name_).empty()) failure = EEXIST;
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
