// A file system in user space that serves one disk image whose reads fail
// with EIO wherever they touch one of the given sectors, the way a
// damaged disk fails a whole request: real failures through the kernel,
// mounted for the life of the object (root and /dev/fuse needed). A
// failing read may first wait, as a failing disk takes its time over a
// damaged sector before it gives up, and a good read too, as a slow disk
// does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace torvek::testing {

class FailingImageMount {
 public:
  FailingImageMount(std::string image, std::set<std::uint64_t> failing_sectors,
                    std::chrono::milliseconds failure_wait = std::chrono::milliseconds(0),
                    std::chrono::milliseconds good_read_wait = std::chrono::milliseconds(0));
  ~FailingImageMount();
  FailingImageMount(const FailingImageMount&) = delete;
  FailingImageMount& operator=(const FailingImageMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  std::string image_path() const;  // the served image, read-only
  // Reads that reached the server and failed, so far.
  std::uint64_t failed_reads() const;

  // Every read that reached the server, in order: bytes from, bytes asked.
  struct Request {
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Request> requests() const;

  // A failing read that begins at `sector` is held, instead of the failure
  // wait, until let_go(): a disk that tries a damaged sector for as long
  // as a test needs to look at what the program shows meanwhile.
  void hold_read_at(std::uint64_t sector);
  // Waits until such a read is held, or the deadline passes; false then.
  bool wait_until_held(std::chrono::seconds deadline) const;
  // The held read fails now, and no later one is held.
  void let_go();

 private:
  struct Served;
  std::unique_ptr<Served> served_;
};

}  // namespace torvek::testing
