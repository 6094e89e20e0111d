// A FUSE file system that serves a view of one image file on the host,
// read-only, naming that image as its source in the mount table the way
// ntfs-3g, fuse2fs and the like name theirs. Reads can be made to hang for
// a while, as a dying disk's reads do; a hung read gives way when the
// reader is interrupted by a signal. Mounted for the life of the object
// (root and /dev/fuse needed).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace torvek::testing {

class ImageViewMount {
 public:
  // `names_its_image` false: the mount table shows the program's name as
  // the source, as a server that keeps its source to itself does.
  explicit ImageViewMount(std::string image, bool names_its_image = true);
  ~ImageViewMount();
  ImageViewMount(const ImageViewMount&) = delete;
  ImageViewMount& operator=(const ImageViewMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  std::string view_path() const;  // the served view of the image
  // From now on each read that starts at a whole megabyte of the image
  // (where a reader's window starts) hangs for `hang`.
  void hang_reads(std::chrono::milliseconds hang);

  int reads_begun() const;        // reads that reached the server so far
  int hung_reads_begun() const;   // of them, reads that hang
  std::uint64_t first_hung_offset() const;
  int reads_interrupted() const;  // hung reads that gave way to a signal

 private:
  struct Served;
  std::unique_ptr<Served> served_;
  std::string why_not_;
};

}  // namespace torvek::testing
