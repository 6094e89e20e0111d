// A file that is only ever replaced whole (a read's map), whose place is
// taken before the work it describes begins: its folder is held open, and
// a temporary file with a short name of its own is made there and kept
// open, so a folder that cannot take the file (read-only, full of inodes,
// /proc, a name too long for it) is found before the read, not after it.
// Each replacement is written into the temporary file, synced, renamed
// over the name and the folder synced: the name holds the old text or the
// new one, never half of one. The name is taken by the rule every file of
// the program's own keeps (plain_file.h): absent or a regular file, looked
// at again before each rename.
//
// A locked file (a rescue's map) is also held under an exclusive lock for
// the life of the object, from the file at the name (made, empty, when
// there is none) to each file renamed over it, so that two programs never
// share one; its temporary files carry the name, and those a killed
// holder left are removed by the next.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"
#include "platform/disk/plain_file.h"

namespace torvek {

using TextSink = std::function<void(std::string_view)>;

// How the reason of a locked file's refusal ends when another holds it.
inline constexpr std::string_view held_file_in_use = ": in use by another torvek";

class HeldFile {
 public:
  // Raises the host's failure with its reason (the name in it) when the
  // folder cannot be opened or take a file, when the name is too long for
  // it, or when `path` exists and is no regular file (a link is never
  // followed or replaced).
  enum class Lock { none, exclusive };
  // Locked, it also raises when another holds the lock, with a reason
  // that ends in held_file_in_use.
  explicit HeldFile(const std::string& path, Lock lock = Lock::none);
  // The same in a folder the caller holds already.
  HeldFile(NameInFolder name, Lock lock);
  ~HeldFile();  // the temporary file not used is removed
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Puts the text that `write_text` hands its sink at the name, in place of
  // what was there, and takes a new temporary file for the next time.
  // Raises with the reason; the name then holds what it held before.
  void replace(const std::function<void(const TextSink&)>& write_text);

  // Takes away the text this file last put at the name, where it is still
  // there: an in-progress text whose final one could not be written says
  // what is no longer true. Anything else at the name stays.
  void withdraw();

  const std::string& path() const { return path_; }

  // Locked only: whether the name was made for this holder, and the text
  // it held when it was taken, at most `limit` bytes.
  bool created() const { return created_; }
  PlainText taken_text(std::size_t limit) const;
  // The same in pieces, as read_plain_pieces hands them, and its size.
  int taken_pieces(std::size_t limit, const std::function<bool(std::string_view)>& piece) const;
  std::uint64_t taken_size() const;

 private:
  void take_temporary();
  void take_locked();
  void remove_left_temporaries();
  std::string temporary_name() const;
  [[noreturn]] void raise_for(int errnum) const;

  std::string path_;
  std::string name_;       // in the folder
  UniqueFd folder_;
  std::string temporary_;  // the temporary file's name in the folder, "" when none
  UniqueFd file_;
  // The file last renamed over the name, held open so that its inode
  // number cannot go to another file; by device and inode.
  UniqueFd put_;
  dev_t put_device_ = 0;
  ino_t put_inode_ = 0;
  Lock lock_ = Lock::none;
  bool created_ = false;
};

}  // namespace torvek
