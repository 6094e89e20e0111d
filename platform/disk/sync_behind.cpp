#include "platform/disk/sync_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvek {

namespace {

// Enough syncs waiting at once for their flushes to merge; on a machine
// measured, 16 made 2000 files of 360 KB durable about as fast as one
// syncfs, and one at a time took ten times as long.
constexpr int sync_threads = 16;
// Files closed and not yet done before the read waits: far below the
// descriptor limit.
constexpr std::size_t max_unsynced = 128;
// The directory's sync is a commit of the whole journal on ext4, heavier
// than a file's: it waits for this many synced files, or for every file
// handed over to be synced.
constexpr std::size_t files_per_directory_sync = 48;

// A file system that cannot sync (EINVAL) keeps what it was given as well
// as it ever will.
int sync_error(int fd) { return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

}  // namespace

SyncBehind::SyncBehind(int directory) : directory_(directory) {
  for (int i = 0; i < sync_threads; ++i) threads_.emplace_back([this] { run(); });
}

SyncBehind::~SyncBehind() {
  {
    std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void SyncBehind::remove(std::vector<OldFile> files) {
  std::sort(files.begin(), files.end(), [](const OldFile& a, const OldFile& b) { return a.number < b.number; });
  {
    std::lock_guard<std::mutex> held(lock_);
    for (OldFile& f : files) old_files_.push_back(std::move(f));
  }
  work_.notify_one();  // they are deleted one at a time
}

void SyncBehind::wait_removed(std::uint64_t number) {
  std::unique_lock<std::mutex> held(lock_);
  done_changed_.wait(held, [&] { return old_files_.empty() || old_files_.front().number > number; });
}

void SyncBehind::sync(int number, std::string name, UniqueFd file, std::uint64_t bytes) {
  {
    std::unique_lock<std::mutex> held(lock_);
    done_changed_.wait(held, [&] { return handed_.size() < max_unsynced; });
    handed_.push_back(Handed{number, std::move(name), std::move(file), bytes});
  }
  work_.notify_one();
}

void SyncBehind::drain() {
  std::unique_lock<std::mutex> held(lock_);
  done_changed_.wait(held, [&] { return old_files_.empty() && handed_.empty(); });
}

std::vector<SyncBehind::Done> SyncBehind::take_done() {
  std::lock_guard<std::mutex> held(lock_);
  return std::exchange(done_, {});
}

RemovalFailure SyncBehind::removal_failure() {
  std::lock_guard<std::mutex> held(lock_);
  return removal_failure_;
}

std::size_t SyncBehind::synced_in_front() const {
  std::size_t n = 0;
  while (n < handed_.size() && handed_[n].synced) ++n;
  return n;
}

// Deletions come first, one at a time, so the front of the list is always
// the next one; then the directory for the synced files in front; then
// the next sync. A thread looks for more work before it waits, so what
// its own work made possible (the next deletion, the directory's sync
// after its file's) needs no other thread woken.
void SyncBehind::run() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    const bool can_remove = !old_files_.empty() && !removing_;
    const std::size_t synced = synced_in_front();
    const bool can_sync_directory =
        !directory_syncing_ && synced > 0 && (synced >= files_per_directory_sync || synced == handed_.size());
    const bool can_sync = old_files_.empty() && started_ < handed_.size();
    if (can_remove)
      remove_next(held);
    else if (can_sync_directory)
      sync_directory(held);
    else if (can_sync)
      sync_next(held);
    else if (stopping_ && old_files_.empty() && handed_.empty())
      return;
    else
      work_.wait(held);
  }
}

// The lock is let go for the deletion itself.
void SyncBehind::remove_next(std::unique_lock<std::mutex>& held) {
  removing_ = true;
  const std::string name = old_files_.front().name;
  held.unlock();
  const int error = ::unlinkat(directory_, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  held.lock();
  if (error != 0 && removal_failure_.error == 0) removal_failure_ = RemovalFailure{name, error};
  old_files_.pop_front();
  removing_ = false;
  done_changed_.notify_all();
  // The last deletion lets every sync waiting behind them start.
  if (old_files_.empty() && (started_ < handed_.size() || stopping_)) work_.notify_all();
}

void SyncBehind::sync_next(std::unique_lock<std::mutex>& held) {
  Handed& h = handed_[started_++];
  held.unlock();
  const int error = sync_error(h.file.get());
  h.file.reset();
  held.lock();
  h.error = error;
  h.synced = true;
}

// A new file's name is durable only with its directory: the files in
// front, synced already, are done once the directory's sync after them
// succeeded; a failed sync of its own loses a file either way.
void SyncBehind::sync_directory(std::unique_lock<std::mutex>& held) {
  directory_syncing_ = true;
  const std::size_t files = synced_in_front();
  held.unlock();
  const int directory_error = sync_error(directory_);
  held.lock();
  for (std::size_t i = 0; i < files; ++i) {
    const Handed& h = handed_.front();
    const int error = h.error != 0 ? h.error : directory_error;
    done_.push_back(Done{FileDurable{.number = h.number, .bytes = error == 0 ? h.bytes : 0, .error = error}, h.name});
    handed_.pop_front();
  }
  started_ -= files;
  directory_syncing_ = false;
  done_changed_.notify_all();
  // Threads that found nothing to do while this ran may now have nothing
  // left to wait for.
  if (stopping_) work_.notify_all();
}

}  // namespace torvek
