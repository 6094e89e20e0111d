// Where a read's output files go: one host directory, opened once as a
// directory descriptor. Every name is made, checked and deleted relative
// to it, so the directory's path is never resolved again after the open.
// Failures are raised as torvek::Failure, with the file's name and the
// host's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace torvek {

// A file closed by the target, once its bytes are durable or known lost.
struct FileDurable {
  int number = 0;              // as given to open_file
  std::uint64_t bytes = 0;     // bytes of the file that are on the disk for good
  int error = 0;               // errno of a write or sync that failed, else 0
};

class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // The host directory, as the user gave it, for messages.
  virtual const std::string& path() const = 0;
  // Deletes the old output files (TORVEK, a number, .DAT, any case) and
  // nothing else.
  virtual void clear_old_files() = 0;
  // Bytes the file system has free for the next file.
  virtual std::uint64_t room() = 0;
  // Creates or empties `name` and makes it the open file; only a regular
  // file that is not the source is ever written.
  virtual void open_file(int number, const std::string& name) = 0;
  virtual void append(std::string_view bytes) = 0;
  // Closes the open file. Its durability is told later, through the
  // callback given to on_durable, perhaps after the read has gone on.
  virtual void close_file() = 0;
  // Every closed file and the directory durable; raises the first failure.
  virtual void finish() = 0;
  // Told once for every file closed, in file order.
  virtual void on_durable(std::function<void(const FileDurable&)> told) = 0;
};

}  // namespace torvek
