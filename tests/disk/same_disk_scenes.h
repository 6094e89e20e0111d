// Real layouts, built as root with the host's own tools, in which files
// written into a target directory would land on the disk being read,
// though no device number of the two sides is the same: each is one way a
// person can mount a disk or an image and then point the program at it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace torvek::testing {

enum class SceneKind {
  ntfs3g_on_the_image,        // ntfs-3g mounts the image file itself
  second_loop_device,         // read /dev/loopA, write into a mount of /dev/loopB over the same image
  fuse_view_of_mounted_image, // read a FUSE view of an image that is loop-mounted as the target
  image_on_the_read_disk,     // an image kept on the disk being read, loop-mounted as the target
  btrfs_folder,               // a folder of a btrfs on a loop device: its st_dev is not the mount table's
  btrfs_other_member,         // read one loop device of a btrfs over two, write into the btrfs the other mounted
  overlay_upper_on_the_disk,  // write into an overlay whose upper and work directories are on the disk read
  fuse_view_naming_no_source, // read a FUSE view of a loop-mounted image whose server names no source
  image_on_a_fuseblk_disk,    // an image kept on an NTFS disk that ntfs-3g serves from its device (fuseblk)
};

// Every layout, for the tests that run each of them.
inline constexpr SceneKind every_scene[] = {
    SceneKind::ntfs3g_on_the_image,     SceneKind::second_loop_device,        SceneKind::fuse_view_of_mounted_image,
    SceneKind::image_on_the_read_disk,  SceneKind::btrfs_folder,              SceneKind::image_on_a_fuseblk_disk,
    SceneKind::btrfs_other_member,      SceneKind::overlay_upper_on_the_disk, SceneKind::fuse_view_naming_no_source,
};

std::string scene_name(SceneKind kind);

class Scene {
 public:
  explicit Scene(SceneKind kind);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& why_not() const { return why_not_; }  // "" once built
  const std::string& source() const { return source_; }    // the drive read
  const std::string& target() const { return target_; }    // a directory on that same disk
  // The source and every image behind it: none may change by a byte or in
  // its modification time.
  const std::vector<std::string>& watched() const { return watched_; }

 private:
  bool build(SceneKind kind);
  bool run(const std::string& command);
  std::string attach(const std::string& image);                     // a loop device, "" on failure
  std::string mount(const std::string& what, const std::string& how);  // a fresh mount point, "" on failure
  std::string image(const std::string& at, const std::string& make);   // a 48 MiB image made by `make`

  TempDir dir_;
  std::vector<std::function<void()>> undo_;
  std::shared_ptr<void> view_;
  std::string source_, target_, why_not_;
  std::vector<std::string> watched_;
  int mounts_ = 0;
};

// A file's bytes and modification time, to compare before and after.
struct FileState {
  std::string bytes_digest;
  long long mtime_ns = 0;
  bool operator==(const FileState&) const = default;
};
FileState state_of(const std::string& path);

}  // namespace torvek::testing
