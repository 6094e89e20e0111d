// The one output file: created or emptied at open, appended to through a
// buffer, written out and synced at close. Only a regular file is ever
// written: a symbolic link, a device node, a FIFO or a socket of the
// file's name is refused, never followed, written into or waited on.
// Failures are raised; after a full disk (61) and after any failure of the
// close the file is closed first and keeps the bytes that reached the disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/unique_fd.h"

namespace torvek {

inline constexpr std::size_t output_buffer_bytes = 1024 * 1024;

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes a file left open, keeping its bytes
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_.valid(); }

  // Raises 55 while a file is open, 75 for a read-only file or anything
  // but a regular file of that name, 76 when the folder does not exist.
  void open(const std::string& host_path);
  // Raises 75 when no file is open.
  void append(std::string_view bytes);
  // Does nothing when no file is open.
  void close();

 private:
  // Writes the buffer out; on failure raises as the class comment says.
  void flush();
  // Closes the file, dropping what it held back, then raises the number.
  [[noreturn]] void close_and_raise(int number);

  UniqueFd fd_;
  std::string pending_;
};

}  // namespace torvek
