// A file system in user space that serves one disk image and holds every
// read that takes in a given byte until released: a disk that hangs in
// the middle of a read, so a test can kill the program at a known place
// in it. Reads elsewhere (a probe of the disk's end) are served. Mounted for the life of the object (root and
// /dev/fuse needed).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace torvek::testing {

class StallingImageMount {
 public:
  StallingImageMount(std::string image, std::uint64_t stall_at);
  ~StallingImageMount();  // releases first
  StallingImageMount(const StallingImageMount&) = delete;
  StallingImageMount& operator=(const StallingImageMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  std::string image_path() const;  // the served image, read-only
  // Waits until a read is held, or the deadline passes; false then.
  bool wait_until_stalled(std::chrono::seconds deadline) const;
  // Lets the held reads go, failed with EIO, and fails every later read
  // of the place the same way. A read the server holds keeps even a
  // SIGKILL from ending the program until it is answered.
  void release();

 private:
  struct Served;
  std::unique_ptr<Served> served_;
};

}  // namespace torvek::testing
