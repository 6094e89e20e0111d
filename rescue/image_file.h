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
  // Makes the image at least `size` bytes: "", or the line that says why
  // it could not be.
  std::string grow_to(std::uint64_t size);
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
  std::uint64_t held = 0;  // its bytes as it was found
  std::string problem;  // when image is empty: one line, what is wrong with IMAGE
};

// Opens or creates `leaf` in the held `folder` for writing, by the rule of
// the program's own files (platform/disk/plain_file.h), and takes its
// lock; `path` names it for a person.
ImageOpen open_image_file(int folder, const std::string& leaf, const std::string& path);

// The line that refuses an image another run holds locked, where the
// image `leaf` in `folder` is there and so held; "" otherwise. Asked
// before anything else of the image, since nothing else of it counts
// while another writes it.
std::string image_in_use_problem(int folder, const std::string& leaf, const std::string& path);

}  // namespace torvek
