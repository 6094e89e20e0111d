// A file that is only ever replaced whole (a read's map), whose place is
// taken before the work it describes begins: its folder is held open, and
// a temporary file with a short name of its own is made there and kept
// open, so a folder that cannot take the file (read-only, full of inodes,
// /proc, a name too long for it) is found before the read, not after it.
// Each replacement is written into the temporary file, synced, renamed
// over the name and the folder synced: the name holds the old text or the
// new one, never half of one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

namespace torvek {

using TextSink = std::function<void(std::string_view)>;

class HeldFile {
 public:
  // Raises the host's failure with its reason (the name in it) when the
  // folder cannot be opened or take a file, when the name is too long for
  // it, or when `path` exists and is no regular file (a link is never
  // followed or replaced).
  explicit HeldFile(const std::string& path);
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

 private:
  void take_temporary();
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
};

}  // namespace torvek
