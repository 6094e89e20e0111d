#include "platform/disk/host_output_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/base/failure.h"
#include "platform/base/write_all.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/output_names.h"

namespace torvek {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

FileIdentity identity(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_source(const std::vector<FileIdentity>& sources, const struct stat& st) {
  return std::find(sources.begin(), sources.end(), identity(st)) != sources.end();
}

// The read-only attribute of a DOS file is the owner-write bit here, and
// it holds for root as well.
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }


// A file system that cannot sync (EINVAL) keeps what it was given as well
// as it ever will.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity(st);
}

HostOutputTarget::HostOutputTarget(std::string path, std::vector<FileIdentity> sources)
    : path_(std::move(path)), sources_(std::move(sources)) {
  int fd;
  do fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_failure(error_number_for(errno), host_reason(path_, errno));
  directory_ = UniqueFd(fd);
  lock_for_the_read();
  behind_ = std::make_unique<SyncBehind>(directory_.get());
}

// Two reads into one folder would delete and overwrite each other's files,
// each map pointing at the other's bytes. The lock goes with the
// descriptor, so a read that is killed lets go of it too. A file system
// that has no locks at all still takes the read.
void HostOutputTarget::lock_for_the_read() {
  int locked;
  do locked = ::flock(directory_.get(), LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK)
    raise_failure(err::path_file_access_error, path_ + ": another torvek read is writing into this folder");
}

// What the thread still holds is synced by its own end.
HostOutputTarget::~HostOutputTarget() {
  if (!file_.valid()) return;
  write_all(file_.get(), pending_);
  ::fsync(file_.get());
}

void HostOutputTarget::clear_old_files() {
  const int listing = ::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) raise_failure(error_number_for(errno), host_reason(path_, errno));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    raise_failure(error_number_for(errno), host_reason(path_, errno));
  }
  int failure = 0;
  std::string reason;
  const auto remember = [&](int number, const std::string& why) {
    if (failure != 0) return;
    failure = number;
    reason = why;
  };
  std::vector<OldFile> old;
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (!is_output_file_name(name)) continue;
    struct stat st {};
    if (::fstatat(directory_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string file = path_ + "/" + name;
    if (is_source(sources_, st))
      remember(err::path_file_access_error, file + ": it is the disk being read");
    else if (read_only(st))
      remember(err::path_file_access_error, host_reason(file, EACCES));
    else
      old.push_back(OldFile{output_file_number(name), name});
    errno = 0;
  }
  if (errno != 0) remember(error_number_for(errno), host_reason(path_, errno));
  if (failure == 0) return behind_->remove(std::move(old));
  // No read follows: the others go now, and the refusal after them.
  for (const OldFile& f : old) ::unlinkat(directory_.get(), f.name.c_str(), 0);
  raise_failure(failure, reason);
}

// Deleting the old files only adds room, so the estimate errs on the
// short side; near the end of the room it is looked up every time.
std::uint64_t HostOutputTarget::room() {
  if (room_looked_up_ && *room_looked_up_ >= written_since_look_ + room_look_again_bytes)
    return *room_looked_up_ - written_since_look_;
  struct statfs fs {};
  if (::fstatfs(directory_.get(), &fs) != 0) raise_failure(error_number_for(errno), host_reason(path_, errno));
  const std::uint64_t block = fs.f_frsize != 0 ? static_cast<std::uint64_t>(fs.f_frsize)
                                               : static_cast<std::uint64_t>(fs.f_bsize);
  room_looked_up_ = static_cast<std::uint64_t>(fs.f_bavail) * block;
  written_since_look_ = 0;
  return *room_looked_up_;
}

void HostOutputTarget::refuse(int number, const std::string& why) {
  raise_failure(number, file_path() + ": " + why);
}

void HostOutputTarget::open_file(int number, const std::string& name) {
  if (file_.valid()) raise_failure(err::file_already_open, path_ + "/" + name_ + ": still open");
  tell_done();
  if (number > 0) behind_->wait_removed(static_cast<std::uint64_t>(number));
  name_ = name;
  // Anything but a regular file already there is refused unopened: opening
  // a FIFO, even without waiting, is seen by a reader waiting on it.
  struct stat there {};
  if (::fstatat(directory_.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(there.st_mode))
    refuse(err::path_file_access_error, S_ISLNK(there.st_mode) ? "a symbolic link, not a file" : "not a regular file");
  // O_NONBLOCK: a FIFO put there since fails at once (ENXIO) or opens
  // without waiting for a reader, and is refused below; O_NOFOLLOW: a
  // symbolic link is never followed (ELOOP). No O_TRUNC: nothing is
  // emptied before it is known to be ours.
  int fd;
  do fd = ::openat(directory_.get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int why = errno;
    if (why == ENOENT || why == ENOTDIR) raise_failure(err::path_not_found, host_reason(file_path(), why));
    if (why == ELOOP) refuse(err::path_file_access_error, "a symbolic link, not a file");
    if (why == ENXIO) refuse(err::path_file_access_error, "not a regular file");
    raise_failure(file_access_error_for(why), host_reason(file_path(), why));
  }
  UniqueFd opened(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) raise_failure(error_number_for(errno), host_reason(file_path(), errno));
  if (!S_ISREG(st.st_mode)) refuse(err::path_file_access_error, "not a regular file");
  if (is_source(sources_, st)) refuse(err::path_file_access_error, "it is the disk being read");
  if (read_only(st)) raise_failure(err::path_file_access_error, host_reason(file_path(), EACCES));
  if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)
    raise_failure(file_access_error_for(errno), host_reason(file_path(), errno));
  file_ = std::move(opened);
  number_ = number;
  written_ = 0;
  pending_.clear();
  pending_.reserve(target_buffer_bytes);
}

bool HostOutputTarget::write_pending() {
  const Written w = write_all(file_.get(), pending_);
  written_ += w.bytes;
  written_since_look_ += w.bytes;
  pending_.clear();
  errno = w.error;
  return w.error == 0;
}

void HostOutputTarget::append(std::string_view bytes) {
  if (!file_.valid()) raise_failure(err::path_file_access_error, path_ + ": no output file is open");
  pending_.append(bytes);
  if (pending_.size() >= target_buffer_bytes && !write_pending()) fail_write(errno);
}

void HostOutputTarget::fail_write(int errnum) {
  // What did reach the file is kept, and counts once it is synced.
  fail_file(errnum, synced(file_.get()) ? written_ : 0);
}

// The files before this one are told first, whatever became of them.
void HostOutputTarget::fail_file(int errnum, std::uint64_t durable_bytes) {
  file_.reset();
  behind_->drain();
  for (const SyncBehind::Done& d : behind_->take_done())
    if (told_) told_(d.durable);
  pending_.clear();
  if (told_) told_(FileDurable{.number = number_, .bytes = durable_bytes, .error = errnum});
  raise_failure(error_number_for(errnum), host_reason(file_path(), errnum));
}

void HostOutputTarget::close_file() {
  if (!file_.valid()) return;
  if (!pending_.empty() && !write_pending()) fail_write(errno);
  // The whole file's writeback starts now, so its sync on the thread finds
  // it on its way to the disk. Started piece by piece instead, it cost a
  // dump into ext4 half its speed: many small writes instead of a few.
  ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  behind_->sync(number_, name_, std::move(file_), written_);
  tell_done();
}

void HostOutputTarget::tell_done() {
  int failure = 0;
  std::string reason;
  for (const SyncBehind::Done& d : behind_->take_done()) {
    if (told_) told_(d.durable);
    // After a failed sync nothing of the file is known to be on the disk.
    if (d.durable.error != 0 && failure == 0) {
      failure = error_number_for(d.durable.error);
      reason = host_reason(path_ + "/" + d.name, d.durable.error);
    }
  }
  if (failure != 0) raise_failure(failure, reason);
  const RemovalFailure removal = behind_->removal_failure();
  if (removal.error != 0)
    raise_failure(file_access_error_for(removal.error), host_reason(path_ + "/" + removal.name, removal.error));
}

void HostOutputTarget::finish() {
  close_file();
  behind_->drain();
  tell_done();
  // Once more for a read that closed no file: its directory still ends
  // durable, the old files gone from it.
  if (!synced(directory_.get())) raise_failure(error_number_for(errno), host_reason(path_, errno));
}

}  // namespace torvek
