// An unnamed file for text too long to hold in memory: appended to through
// a small buffer, then read back from its start. It has no name, so it
// is gone with its descriptor, whatever way the program ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

namespace torvek {

class ScratchFile {
 public:
  // In `folder`; raises the host's failure with its reason.
  explicit ScratchFile(const std::string& folder);

  void append(std::string_view text);
  // Every byte appended, in pieces, from the start.
  void read_back(const std::function<void(std::string_view)>& piece);

 private:
  void flush();

  std::string folder_;
  UniqueFd fd_;
  std::string pending_;
};

}  // namespace torvek
