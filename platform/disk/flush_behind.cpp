/*
 * Runs syncfs on a background thread while a writer counts its bytes, then syncs a last time in
 * finish(), which reports the earliest error.
 */
#include "platform/disk/flush_behind.h"

#include <unistd.h>

#include <cerrno>

namespace torvek {

FlushBehind::FlushBehind(int folder, std::uint64_t step) : folder_(folder), step_(step), thread_([this] { run(); }) {}

FlushBehind::~FlushBehind() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FlushBehind::wrote(std::uint64_t bytes) {
  unsynced_ += bytes;
  if (unsynced_ < step_) return;
  unsynced_ = 0;
  {
    const std::lock_guard lock(mutex_);
    due_ = true;
  }
  wake_.notify_one();
}

void FlushBehind::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    lock.unlock();
    // The lock is released during the sync so that wrote() does not wait for the disk; wake-ups
    // arriving meanwhile merge into one further sync.
    const int error = ::syncfs(folder_) == 0 ? 0 : errno;
    lock.lock();
    if (error_ == 0) error_ = error;
  }
}

int FlushBehind::finish() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  const int error = ::syncfs(folder_) == 0 ? 0 : errno;
  // error_ needs no lock here, as the joined thread can no longer write it.
  return error_ != 0 ? error_ : error;
}

}  // namespace torvek
