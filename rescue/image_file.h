// The rescue's image: a regular file written with pwrite at the source's
// own offsets, so what was never read stays a hole. Created when absent
// (never through a symbolic link), grown to the source's size, never
// shrunk, and held under an exclusive lock so that two rescues never
// write one image.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/unique_fd.h"
#include "rescue/rescue_read.h"

namespace torvek {

class ImageFile : public ImageSink {
 public:
  explicit ImageFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void write(std::uint64_t pos, const char* bytes, std::size_t size) override;
  // The bytes written so far are on the disk; raises a Failure when not.
  void sync();
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string path_;
};

struct ImageOpen {
  std::unique_ptr<ImageFile> image;
  bool created = false;  // it was not there before
  std::string problem;  // when image is empty: one line, what is wrong with IMAGE
};

// Opens or creates `path` for writing and makes it at least `size` bytes.
ImageOpen open_image_file(const std::string& path, std::uint64_t size);

}  // namespace torvek
