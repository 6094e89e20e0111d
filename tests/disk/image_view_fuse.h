// A FUSE file system that serves a view of one image file on the host,
// read-only, naming that image as its source in the mount table the way
// ntfs-3g, fuse2fs and the like name theirs. Each read can be made to
// hang for a while, as a dying disk's reads do, and gives way when the
// reader is interrupted by a signal. Mounted for the life of the object
// (root and /dev/fuse needed).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace torvek::testing {

class ImageViewMount {
 public:
  explicit ImageViewMount(std::string image, std::chrono::milliseconds hang = std::chrono::milliseconds(0));
  ~ImageViewMount();
  ImageViewMount(const ImageViewMount&) = delete;
  ImageViewMount& operator=(const ImageViewMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const { return why_not_; }
  std::string view_path() const;  // the served view of the image
  int reads_begun() const;        // reads that reached the server so far
  int reads_interrupted() const;  // hung reads that gave way to a signal

 private:
  struct Served;
  std::unique_ptr<Served> served_;
  std::string why_not_;
};

}  // namespace torvek::testing
