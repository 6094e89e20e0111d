/*
 * Stands in for fsync and keeps a record of the calls while a probe lives. The probe object holds
 * nothing itself: its methods and the wrapper share one process-wide state behind a mutex, so only
 * one probe can usefully live at a time. A call is recorded first, then either failed with the
 * chosen errno or passed on.
 */
#include "tests/support/fsync_probe.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <ostream>

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd);

namespace torvek::testing {

namespace {

struct ProbeState {
  std::mutex lock;
  bool active = false;
  int fail_errno = 0;
  std::function<bool(const SyncedFile&)> fail_which;  // none: every call, when fail_errno is set
  std::vector<SyncedFile> calls;
};

// Built on first use, so an fsync made before any probe exists finds a valid, inactive state.
ProbeState& state() {
  static ProbeState s;
  return s;
}

SyncedFile identity(const struct stat& st) {
  return SyncedFile{st.st_dev, st.st_ino, static_cast<long long>(st.st_size)};
}

}  // namespace

FsyncProbe::FsyncProbe() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().active = true;
  state().fail_errno = 0;
  state().fail_which = nullptr;
  // Starting a probe drops the calls of the one before it.
  state().calls.clear();
}

FsyncProbe::~FsyncProbe() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().active = false;
  state().fail_errno = 0;
  state().fail_which = nullptr;
}

std::vector<SyncedFile> FsyncProbe::calls() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().calls;
}

void FsyncProbe::fail_with(int errnum) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().fail_errno = errnum;
  state().fail_which = nullptr;
}

void FsyncProbe::fail_where(std::function<bool(const SyncedFile&)> which, int errnum) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().fail_errno = errnum;
  state().fail_which = std::move(which);
}

SyncedFile file_at(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {};
  return identity(st);
}

bool operator==(const SyncedFile& a, const SyncedFile& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size;
}

void PrintTo(const SyncedFile& f, std::ostream* os) {
  *os << "{inode " << f.inode << " of device " << f.device << ", " << f.size << " bytes}";
}

}  // namespace torvek::testing

extern "C" int __wrap_fsync(int fd) {
  using namespace torvek::testing;
  int fail_errno = 0;
  {
    // The predicate below runs with this lock held, so it must not call fsync or a method of the
    // probe, which would lock the same mutex again.
    std::lock_guard<std::mutex> guard(state().lock);
    if (state().active) {
      struct stat st {};
      SyncedFile f;
      if (::fstat(fd, &st) == 0) f = identity(st);
      state().calls.push_back(f);
      if (!state().fail_which || state().fail_which(f)) fail_errno = state().fail_errno;
    }
  }
  // The lock is released by now, so a slow real sync does not hold up other threads.
  if (fail_errno != 0) {
    errno = fail_errno;
    return -1;
  }
  return __real_fsync(fd);
}
