// The slow half of the output target, on threads of its own so the read
// never waits for it: the old output files deleted, and each closed file
// synced and closed, then the directory synced after it, before the file
// is told durable. The read hands work over and picks up what is done.
//
// The syncs run on several threads at once: a sync waits mostly for the
// disk's cache flush, and the block layer merges flushes that wait at the
// same time, so a few hundred small files cost about what one sync of the
// whole file system does instead of one flush each.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/disk/output_target.h"

namespace torvek {

// An old output file to delete, by its name in the directory and the
// number in that name.
struct OldFile {
  std::uint64_t number = 0;
  std::string name;
};

// A file the threads could not delete: the first such, with the errno.
struct RemovalFailure {
  std::string name;
  int error = 0;
};

class SyncBehind {
 public:
  // `directory` stays the caller's and open for the life of the object.
  explicit SyncBehind(int directory);
  ~SyncBehind();  // what is queued is still deleted and synced first
  SyncBehind(const SyncBehind&) = delete;
  SyncBehind& operator=(const SyncBehind&) = delete;

  // Deletes these, one at a time in order of their numbers, before any
  // file is synced.
  void remove(std::vector<OldFile> files);
  // Waits until no old file numbered `number` or lower is left to delete,
  // so a new file never meets an old one of its name.
  void wait_removed(std::uint64_t number);

  // Takes a closed file over: it is synced and closed on a thread. Waits
  // while many files are still unsynced, which bounds the open descriptors
  // and the bytes at risk.
  void sync(int number, std::string name, UniqueFd file, std::uint64_t bytes);
  // Waits until every old file is deleted and every file handed over is
  // synced, and the directory after them.
  void drain();

  // What became of the files handed over since the last call, in their
  // order: each one's bytes once its sync and the directory's succeeded,
  // else the errno of the failed one and no bytes.
  struct Done {
    FileDurable durable;
    std::string name;
  };
  std::vector<Done> take_done();
  // The first removal that failed, if any (error 0 when none).
  RemovalFailure removal_failure();

 private:
  // A file handed over, from then until it is done.
  struct Handed {
    int number;
    std::string name;
    UniqueFd file;
    std::uint64_t bytes;
    bool synced = false;
    int error = 0;
  };

  void run();
  bool idle() const;
  void remove_next(std::unique_lock<std::mutex>& held);
  void sync_next(std::unique_lock<std::mutex>& held);
  void sync_directory(std::unique_lock<std::mutex>& held);
  // Files at the front whose own sync is done: they wait for the directory's.
  std::size_t synced_in_front() const;

  const int directory_;
  std::mutex lock_;
  // Two kinds of waiting, woken apart: the threads wait for work, and a
  // handing over of one piece of work wakes one of them, not all sixteen;
  // the read waits for work to be done.
  std::condition_variable work_;
  std::condition_variable done_changed_;
  bool stopping_ = false;
  std::deque<OldFile> old_files_;  // the front one is being deleted while `removing_`
  bool removing_ = false;
  std::deque<Handed> handed_;      // in file order; references stay valid as it grows
  std::size_t started_ = 0;        // of handed_, those whose sync began
  bool directory_syncing_ = false;
  std::vector<Done> done_;
  RemovalFailure removal_failure_;
  std::vector<std::thread> threads_;  // last: they start once the rest is ready
};

}  // namespace torvek
