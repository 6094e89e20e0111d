// The bytes of a long run of writes put on the disk while the writing goes
// on: a thread of its own asks the file system of a folder to write back
// (syncfs) each time some more was written, so that the last sync, which
// the writer waits for before it says its files are kept, finds little
// left. A thread, because a sync waits for the disk and the writer must not.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace torvek {

class FlushBehind {
 public:
  // `folder` stays the caller's and open for the life of the object; a
  // sync is asked for each `step` bytes written.
  FlushBehind(int folder, std::uint64_t step);
  ~FlushBehind();
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;

  // Counts bytes written; wakes the thread each `step`.
  void wrote(std::uint64_t bytes);
  // Stops the thread, then syncs once more and waits for it: 0 when every
  // byte written is on the disk, else the errno of the first sync that
  // failed.
  int finish();

 private:
  void run();

  int folder_;
  std::uint64_t step_;
  std::uint64_t unsynced_ = 0;  // the writer's count since its last wake-up
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace torvek
