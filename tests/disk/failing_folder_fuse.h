// A folder served by a file system in user space whose files fail once at
// one byte: a write that crosses that byte is cut short there, the first
// write that starts there fails with EIO, and every write after it
// succeeds, as a disk that faltered once would let it. A write that fails
// this way is a real failure through the kernel, not a disk full; what a
// program writes again after it lands in the file, where a test sees it.
// Mounted for the life of the object (root and /dev/fuse needed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace torvek::testing {

class FailingFolderMount {
 public:
  explicit FailingFolderMount(std::uint64_t failing_byte);
  ~FailingFolderMount();
  FailingFolderMount(const FailingFolderMount&) = delete;
  FailingFolderMount& operator=(const FailingFolderMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  const std::string& path() const;
  // Whether a write has failed yet.
  bool failed() const;

 private:
  struct Served;
  std::unique_ptr<Served> served_;
};

}  // namespace torvek::testing
