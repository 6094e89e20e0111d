// Sees the fsync calls of the code under test. A test executable linked
// with torvek_fsync_probe has every fsync that its objects and static
// libraries make routed here (the linker wraps the symbol): while a probe
// object lives, each call is recorded with the file it synced and that
// file's size at the time, and the calls can be made to fail. Without a
// probe, or after it, calls go straight to the real fsync.
#pragma once

#include <sys/types.h>

#include <functional>
#include <iosfwd>
#include <vector>

namespace torvek::testing {

struct SyncedFile {
  dev_t device = 0;
  ino_t inode = 0;
  long long size = -1;  // -1 when fstat failed
};

class FsyncProbe {
 public:
  FsyncProbe();
  ~FsyncProbe();
  FsyncProbe(const FsyncProbe&) = delete;
  FsyncProbe& operator=(const FsyncProbe&) = delete;

  // Every call since the probe was made, in order, the failed ones too.
  std::vector<SyncedFile> calls() const;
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

bool operator==(const SyncedFile& a, const SyncedFile& b);
void PrintTo(const SyncedFile& f, std::ostream* os);

}  // namespace torvek::testing
