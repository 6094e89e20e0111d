#include "platform/disk/sync_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvek {

namespace {

// Files closed and not yet synced before the read waits for the thread:
// enough for the syncs of a fast read to come in batches, few enough to
// stay far below the descriptor limit.
constexpr std::size_t max_unsynced = 64;

// A file system that cannot sync (EINVAL) keeps what it was given as well
// as it ever will.
int sync_error(int fd) { return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

}  // namespace

SyncBehind::SyncBehind(int directory) : directory_(directory), thread_([this] { run(); }) {}

SyncBehind::~SyncBehind() {
  {
    std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SyncBehind::remove(std::vector<OldFile> files) {
  std::sort(files.begin(), files.end(), [](const OldFile& a, const OldFile& b) { return a.number < b.number; });
  {
    std::lock_guard<std::mutex> held(lock_);
    for (OldFile& f : files) old_files_.push_back(std::move(f));
  }
  changed_.notify_all();
}

void SyncBehind::wait_removed(std::uint64_t number) {
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [&] { return old_files_.empty() || old_files_.front().number > number; });
}

void SyncBehind::sync(int number, std::string name, UniqueFd file, std::uint64_t bytes) {
  {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] { return unsynced_.size() < max_unsynced; });
    unsynced_.push_back(Queued{number, std::move(name), std::move(file), bytes});
  }
  changed_.notify_all();
}

void SyncBehind::drain() {
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [&] { return old_files_.empty() && unsynced_.empty() && in_flight_ == 0; });
}

std::vector<SyncBehind::Done> SyncBehind::take_done() {
  std::lock_guard<std::mutex> held(lock_);
  return std::exchange(done_, {});
}

RemovalFailure SyncBehind::removal_failure() {
  std::lock_guard<std::mutex> held(lock_);
  return removal_failure_;
}

void SyncBehind::run() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [&] { return stopping_ || !old_files_.empty() || !unsynced_.empty(); });
    if (!old_files_.empty())
      remove_next(held);
    else if (!unsynced_.empty())
      sync_batch(held);
    else if (stopping_)
      return;
  }
}

// The lock is let go for the deletion itself.
void SyncBehind::remove_next(std::unique_lock<std::mutex>& held) {
  const std::string name = old_files_.front().name;
  held.unlock();
  const int error = ::unlinkat(directory_, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  held.lock();
  if (error != 0 && removal_failure_.error == 0) removal_failure_ = RemovalFailure{name, error};
  old_files_.pop_front();
  changed_.notify_all();
}

// Every file closed so far, synced one after another, then the directory
// once for all of them: a new file's name is durable only with its
// directory. A file is done only after both; a failed sync loses the file.
void SyncBehind::sync_batch(std::unique_lock<std::mutex>& held) {
  std::vector<Queued> batch;
  while (!unsynced_.empty()) {
    batch.push_back(std::move(unsynced_.front()));
    unsynced_.pop_front();
  }
  in_flight_ = batch.size();
  changed_.notify_all();  // room for more closed files
  held.unlock();
  std::vector<int> errors;
  for (Queued& q : batch) {
    errors.push_back(sync_error(q.file.get()));
    q.file.reset();
  }
  const int directory_error = sync_error(directory_);
  held.lock();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const int error = errors[i] != 0 ? errors[i] : directory_error;
    done_.push_back(Done{FileDurable{.number = batch[i].number, .bytes = error == 0 ? batch[i].bytes : 0,
                                     .error = error},
                         batch[i].name});
  }
  in_flight_ = 0;
  changed_.notify_all();
}

}  // namespace torvek
