// The slow half of the output target, on a thread of its own so the read
// never waits for it: the old output files deleted, and each closed file
// synced and closed, then the directory synced after it, before the file
// is told durable. The read hands work over and picks up what is done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/unique_fd.h"
#include "platform/disk/output_target.h"

namespace torvek {

// An old output file to delete, by its name in the directory and the
// number in that name.
struct OldFile {
  std::uint64_t number = 0;
  std::string name;
};

// A file the thread could not delete: the first such, with the errno.
struct RemovalFailure {
  std::string name;
  int error = 0;
};

class SyncBehind {
 public:
  // `directory` stays the caller's and open for the life of the object.
  explicit SyncBehind(int directory);
  ~SyncBehind();  // what is queued is still synced first
  SyncBehind(const SyncBehind&) = delete;
  SyncBehind& operator=(const SyncBehind&) = delete;

  // Deletes these, in order of their numbers, before any file is synced.
  void remove(std::vector<OldFile> files);
  // Waits until no old file numbered `number` or lower is left to delete,
  // so a new file never meets an old one of its name.
  void wait_removed(std::uint64_t number);

  // Takes a closed file over: it is synced and closed on the thread. Waits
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
  struct Queued {
    int number;
    std::string name;
    UniqueFd file;
    std::uint64_t bytes;
  };

  void run();
  void remove_next(std::unique_lock<std::mutex>& held);
  void sync_batch(std::unique_lock<std::mutex>& held);

  const int directory_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::deque<OldFile> old_files_;  // the front one is being deleted until it is popped
  std::deque<Queued> unsynced_;
  std::size_t in_flight_ = 0;  // taken from unsynced_, not yet done
  std::vector<Done> done_;
  RemovalFailure removal_failure_;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace torvek
