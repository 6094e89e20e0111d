// The output target on a host directory: opened once, and every output
// file made, checked, emptied and deleted relative to that descriptor.
// Appends are written in pieces much smaller than a file as the read goes,
// so a kill loses at most the piece still held back; a closed file's
// writeback is started at once, and it is synced, and the directory after
// it, on threads of the target's own (SyncBehind), and told durable at the
// next call into the target once both succeeded; the old files are
// deleted there too. A failure there is raised by the next call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/disk/output_target.h"
#include "platform/disk/sync_behind.h"

namespace torvek {

// A piece: large enough that a write and the start of its writeback cost
// little per byte, small enough that several go into every file.
inline constexpr std::size_t target_buffer_bytes = 64 * 1024;
// While the free room last looked up, less what was written since, is
// above this, the target answers from it instead of asking the file
// system again.
inline constexpr std::uint64_t room_look_again_bytes = 64 * 1024 * 1024;

// A file by what it is, not by its name: a hard link of it is the same.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, following links; none when it is not there.
std::optional<FileIdentity> identity_of(const std::string& path);

class HostOutputTarget : public OutputTarget {
 public:
  // Opens the directory and locks it for the life of the target; raises
  // 76 when it is not there, 75 while another read holds its lock, else
  // the host's failure, with its reason. No file that is one of `sources`
  // is ever emptied, written or deleted (75).
  HostOutputTarget(std::string path, std::vector<FileIdentity> sources);
  ~HostOutputTarget() override;  // a file left open keeps its bytes
  HostOutputTarget(const HostOutputTarget&) = delete;
  HostOutputTarget& operator=(const HostOutputTarget&) = delete;

  const std::string& path() const override { return path_; }
  // Raises 75 for an old file that is read-only or a source, after the
  // others are gone. Otherwise the old files go on the thread, each before
  // a new file of its number is opened.
  void clear_old_files() override;
  std::uint64_t room() override;
  // Raises 55 while a file is open; 76 when the directory is gone; 75 for
  // anything of that name but a writable regular file that is no source.
  void open_file(int number, const std::string& name) override;
  // Raises 75 when no file is open. A write that fails closes the file,
  // tells what reached it, and raises.
  void append(std::string_view bytes) override;
  void close_file() override;
  // Waits for every sync, the directory's last, tells each file and
  // raises the first failure.
  void finish() override;
  void on_durable(std::function<void(const FileDurable&)> told) override { told_ = std::move(told); }

 private:
  std::string file_path() const { return path_ + "/" + name_; }
  // Writes what the buffer holds; false with errno set when a write failed.
  bool write_pending();
  // Tells what the thread finished, in file order; raises the first
  // failure among them, or a deletion's that failed.
  void tell_done();
  // Closes the open file after a failure of `errnum`, tells that
  // `durable_bytes` of it are on the disk, and raises.
  [[noreturn]] void fail_file(int errnum, std::uint64_t durable_bytes);
  // The same after a failed write: what reached the file, once synced.
  [[noreturn]] void fail_write(int errnum);
  [[noreturn]] void refuse(int number, const std::string& why);
  // An exclusive lock on the directory for the whole read.
  void lock_for_the_read();

  std::string path_;
  std::vector<FileIdentity> sources_;
  UniqueFd directory_;
  std::function<void(const FileDurable&)> told_;
  // The open file: its descriptor, number and name, the bytes already
  // written into it and those still held back.
  UniqueFd file_;
  int number_ = 0;
  std::string name_;
  std::uint64_t written_ = 0;
  std::string pending_;
  // The free room as the file system last told it, and what this target
  // wrote since.
  std::optional<std::uint64_t> room_looked_up_;
  std::uint64_t written_since_look_ = 0;
  std::unique_ptr<SyncBehind> behind_;  // after directory_, which it uses
};

}  // namespace torvek
