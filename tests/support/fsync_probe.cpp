/*
 * The linker's wrapped fsync, fdatasync, sync_file_range, rename and renameat land in the extern
 * "C" functions here, which pass a lambda making the real call to one of two templates. While a
 * probe is active these run the test's callback, make the call and append an event with its
 * outcome; the sync template can also return a made-up failure instead. One process-wide state,
 * guarded by a mutex, joins the wrappers to the probe object, so a test sees calls from every
 * thread. The functions over event lists then judge, from order alone, whether a file was replaced
 * durably.
 */
#include "tests/support/fsync_probe.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <ostream>

extern "C" {
// The linker's wrap option turns references to fsync into __wrap_fsync and __real_fsync into the
// library's own fsync, so the __real_ names are declared but never defined here, and need C
// linkage to match.
int __real_fsync(int fd);
int __wrap_fsync(int fd);
int __real_fdatasync(int fd);
int __wrap_fdatasync(int fd);
int __real_sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags);
int __wrap_sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags);
int __real_rename(const char* from, const char* to);
int __wrap_rename(const char* from, const char* to);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to);
}

namespace torvek::testing {

namespace {

struct ProbeState {
  // Guards the fields below. It is not recursive, and fail_which is called with it held, so that
  // predicate must not sync, rename or call the probe.
  std::mutex lock;
  bool active = false;
  int fail_errno = 0;
  std::function<bool(const SyncedFile&)> fail_which;  // none: every call, when fail_errno is set
  std::function<void(const SyncEvent&)> look;
  std::vector<SyncedFile> calls;
  std::vector<SyncEvent> events;
};

ProbeState& state() {
  // Built on first use, so a wrapped call made during static initialisation finds it ready.
  static ProbeState s;
  return s;
}

SyncedFile identity(const struct stat& st) {
  return SyncedFile{st.st_dev, st.st_ino, static_cast<long long>(st.st_size)};
}

SyncedFile identity_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? identity(st) : SyncedFile{};
}

SyncedFile identity_at(int dir, const char* path) {
  struct stat st {};
  // A rename moves a symbolic link itself, not its target, so the link's own inode is recorded.
  return ::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0 ? identity(st) : SyncedFile{};
}

// Whether the probe is on; the look is taken to run outside the lock.
bool active(std::function<void(const SyncEvent&)>& look) {
  std::lock_guard<std::mutex> guard(state().lock);
  // A copy, which stays callable if another thread replaces the callback or ends the probe
  // meanwhile.
  look = state().look;
  return state().active;
}

void log(SyncEvent e, int result) {
  // Read before anything else here can change errno.
  e.error = result == 0 ? 0 : errno;
  std::lock_guard<std::mutex> guard(state().lock);
  // Asked again because the probe may have ended while the call ran; its event is then dropped.
  if (state().active) state().events.push_back(std::move(e));
}

// A call of a sync: recorded, and failed where the probe says.
template <class Real>
int sync_call(SyncCall call, int fd, Real real) {
  std::function<void(const SyncEvent&)> look;
  if (!active(look)) return real();
  SyncEvent e;
  e.call = call;
  e.file = identity_of(fd);
  // The lock is not held here, so the callback may ask the probe for its calls or events.
  if (look) look(e);
  int fail_errno = 0;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    // Recorded on arrival, whereas events are recorded on return: if A enters before B but B
    // returns first, calls holds A, B and events holds B, A.
    state().calls.push_back(e.file);
    if (!state().fail_which || state().fail_which(e.file)) fail_errno = state().fail_errno;
  }
  int result;
  if (fail_errno != 0) {
    errno = fail_errno;
    result = -1;
  } else {
    // Made without the lock, so a slow sync does not hold up other threads' calls.
    result = real();
  }
  const int saved = errno;
  log(e, result);
  // The caller reads errno after a -1, and logging may have changed it.
  errno = saved;
  return result;
}

// Any other call: logged as it returns.
template <class Real>
int logged_call(SyncEvent e, Real real) {
  std::function<void(const SyncEvent&)> look;
  if (!active(look)) return real();
  // No failure is injected on this path: fail_with and fail_where reach fsync and fdatasync alone.
  if (look) look(e);
  const int result = real();
  const int saved = errno;
  log(std::move(e), result);
  errno = saved;
  return result;
}

}  // namespace

// The state is shared, so one probe may live at a time: a second would clear the first's records,
// and the end of either would switch both off.
FsyncProbe::FsyncProbe() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().active = true;
  state().fail_errno = 0;
  state().fail_which = nullptr;
  state().look = nullptr;
  state().calls.clear();
  state().events.clear();
}

FsyncProbe::~FsyncProbe() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().active = false;
  state().fail_errno = 0;
  state().fail_which = nullptr;
  state().look = nullptr;
}

std::vector<SyncedFile> FsyncProbe::calls() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().calls;
}

std::vector<SyncEvent> FsyncProbe::events() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().events;
}

void FsyncProbe::before_each(std::function<void(const SyncEvent&)> look) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().look = std::move(look);
}

void FsyncProbe::fail_with(int errnum) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().fail_errno = errnum;
  // Drops a predicate left by fail_where, which would otherwise still narrow the failures.
  state().fail_which = nullptr;
}

void FsyncProbe::fail_where(std::function<bool(const SyncedFile&)> which, int errnum) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().fail_errno = errnum;
  state().fail_which = std::move(which);
}

SyncedFile file_at(const char* path) {
  struct stat st {};
  // Follows symbolic links, unlike the lookup made for a rename.
  if (::stat(path, &st) != 0) return {};
  return identity(st);
}

std::size_t renames_to(const std::vector<SyncEvent>& events, const std::string& path) {
  std::size_t n = 0;
  // Paths are compared as text, so `path` must be spelled as the event holds it.
  for (const SyncEvent& e : events) n += e.call == SyncCall::rename && e.to == path && e.error == 0;
  return n;
}

// Looks back from each successful rename to `path` for a sync of the moved file, and forward for
// one of the folder. The backward match includes the size: a file synced at 100 bytes and renamed
// at 150 is reported.
std::string replace_faults(const std::vector<SyncEvent>& events, const std::string& path, const SyncedFile& folder) {
  std::string faults;
  for (std::size_t r = 0; r < events.size(); ++r) {
    const SyncEvent& rename = events[r];
    if (rename.call != SyncCall::rename || rename.to != path || rename.error != 0) continue;
    const std::string which = "the rename to " + path + " (event " + std::to_string(r) + ")";
    bool synced = false;
    for (std::size_t i = 0; i < r; ++i)
      synced = synced || (events[i].sync() && events[i].error == 0 && events[i].file == rename.file);
    if (!synced) faults += which + ": the file it put in place was not synced with all its bytes before it\n";
    bool folder_synced = false;
    for (std::size_t i = r + 1; i < events.size() && !folder_synced; ++i) {
      // A folder sync counts for the latest rename only. With sync, rename, sync, rename, folder
      // sync as events 0 to 4, the rename at 1 is reported and the one at 3 is not.
      if (events[i].call == SyncCall::rename && events[i].to == path) break;
      folder_synced = events[i].sync() && same_inode(events[i].file, folder);
    }
    if (!folder_synced) faults += which + ": its folder was not synced after it\n";
  }
  return faults;
}

bool same_inode(const SyncedFile& a, const SyncedFile& b) { return a.device == b.device && a.inode == b.inode; }

bool operator==(const SyncedFile& a, const SyncedFile& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size;
}

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it
// must stay in the type's namespace.
void PrintTo(const SyncedFile& f, std::ostream* os) {
  *os << "{inode " << f.inode << " of device " << f.device << ", " << f.size << " bytes}";
}

}  // namespace torvek::testing

using torvek::testing::SyncCall;
using torvek::testing::SyncEvent;

extern "C" int __wrap_fsync(int fd) {
  // Calling plain fsync here would be wrapped too and come straight back.
  return torvek::testing::sync_call(SyncCall::fsync, fd, [fd] { return __real_fsync(fd); });
}

extern "C" int __wrap_fdatasync(int fd) {
  return torvek::testing::sync_call(SyncCall::fdatasync, fd, [fd] { return __real_fdatasync(fd); });
}

extern "C" int __wrap_sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags) {
  SyncEvent e;
  // Does not count as a sync in SyncEvent::sync(): sync_file_range writes no metadata and does not
  // flush the disk's cache.
  e.call = SyncCall::sync_file_range;
  e.file = torvek::testing::identity_of(fd);
  e.flags = flags;
  return torvek::testing::logged_call(std::move(e), [=] { return __real_sync_file_range(fd, offset, nbytes, flags); });
}

namespace {

// A name as given, with the path of the folder it is relative to before it.
std::string path_at(int dir, const char* name) {
  if (dir == AT_FDCWD || name[0] == '/') return name;
  char folder[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = ::readlink(link.c_str(), folder, sizeof folder);
  if (n <= 0) return name;
  // readlink adds no terminating null, so the length comes from its result. With `dir` open on
  // /tmp/d and the name m this gives /tmp/d/m; if the link cannot be read, the bare name is used.
  return std::string(folder, static_cast<std::size_t>(n)) + "/" + name;
}

// Must run before the real rename, after which `from` no longer names the file.
SyncEvent rename_event(int from_dir, const char* from, int to_dir, const char* to) {
  SyncEvent e;
  e.call = SyncCall::rename;
  e.file = torvek::testing::identity_at(from_dir, from);
  e.from = path_at(from_dir, from);
  e.to = path_at(to_dir, to);
  return e;
}

}  // namespace

extern "C" int __wrap_rename(const char* from, const char* to) {
  SyncEvent e = rename_event(AT_FDCWD, from, AT_FDCWD, to);
  return torvek::testing::logged_call(std::move(e), [=] { return __real_rename(from, to); });
}

extern "C" int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  // Logged as the same kind of event as rename, so the checks over events treat both alike.
  SyncEvent e = rename_event(from_dir, from, to_dir, to);
  return torvek::testing::logged_call(std::move(e), [=] { return __real_renameat(from_dir, from, to_dir, to); });
}
