// Sees the syncs of the code under test. A test executable linked with
// torvek_fsync_probe has every fsync, fdatasync, sync_file_range, rename
// and renameat that its objects and static libraries make routed here (the
// linker wraps the symbols): while a probe object lives, each sync
// (fsync or fdatasync) is recorded with the file it synced and that file's
// size at the time, and the syncs can be made to fail; every call of the
// five is logged as an event too, in the order the calls returned, so a
// test can tell what was on the disk before what. Without a probe, or
// after it, calls go straight to the real functions.
#pragma once

#include <sys/types.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace torvek::testing {

struct SyncedFile {
  dev_t device = 0;
  ino_t inode = 0;
  long long size = -1;  // -1 when fstat failed
};

enum class SyncCall { fsync, fdatasync, sync_file_range, rename };

struct SyncEvent {
  SyncCall call = SyncCall::fsync;
  SyncedFile file;       // the file synced, or the one a rename moved
  unsigned flags = 0;    // sync_file_range's
  std::string from, to;  // a rename's paths, as given (renameat's with its folders' paths before them)
  int error = 0;         // the errno the call returned; 0 when it did what it was asked
  bool sync() const { return call == SyncCall::fsync || call == SyncCall::fdatasync; }
};

class FsyncProbe {
 public:
  FsyncProbe();
  ~FsyncProbe();
  FsyncProbe(const FsyncProbe&) = delete;
  FsyncProbe& operator=(const FsyncProbe&) = delete;

  // Every sync since the probe was made, in the order made, the failed
  // ones too.
  std::vector<SyncedFile> calls() const;
  // Every call of the five since the probe was made, in the order they
  // returned: an event comes after all that its call waited for.
  std::vector<SyncEvent> events() const;
  // Runs on the caller's thread before each call is made, with the event
  // as it will be logged but for its error: what a test must see of the
  // disk as it was at that call (the bytes a sync makes durable, the file
  // a rename puts in place).
  void before_each(std::function<void(const SyncEvent&)> look);
  // From now on each call fails with `errnum` (0: passes again) and syncs
  // nothing.
  void fail_with(int errnum);
  // From now on a call fails with `errnum`, syncing nothing, where `which`
  // holds for the file synced (its size as at the call); calls come from
  // any thread, and `which` is asked on theirs.
  void fail_where(std::function<bool(const SyncedFile&)> which, int errnum);
};

// The identity of the file at `path` as a call would record it, with the
// size it has now; device and inode 0 when it does not exist.
SyncedFile file_at(const char* path);

// What is wrong, if anything, with each replacement of the file at `path`
// by a rename in `events`: the file put in place must have been synced
// with all its bytes before the rename, and the folder `folder` synced
// after it, before the next one; "" when every rename was so, and also
// when there was none.
std::string replace_faults(const std::vector<SyncEvent>& events, const std::string& path, const SyncedFile& folder);
// The number of renames in `events` that put a file at `path`.
std::size_t renames_to(const std::vector<SyncEvent>& events, const std::string& path);

// The same file, whatever its size at each: a folder's size changes with
// its entries on some file systems (tmpfs), so a folder is known by this.
bool same_inode(const SyncedFile& a, const SyncedFile& b);

bool operator==(const SyncedFile& a, const SyncedFile& b);
void PrintTo(const SyncedFile& f, std::ostream* os);

}  // namespace torvek::testing
