#include "tests/disk/same_disk_scenes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "tests/disk/disk_test_support.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/support/command_output.h"

namespace torvek::testing {

namespace {

// The first line the command writes, or "" when it fails.
std::string output_of(const std::string& command) {
  return first_line(successful_output(command + " 2>/dev/null").value_or(""));
}

// For the shell: spaces and dollar signs stay literal, but the string itself must hold no single
// quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

std::string scene_name(SceneKind kind) {
  switch (kind) {
    case SceneKind::ntfs3g_on_the_image:
      return "Ntfs3gOnTheImage";
    case SceneKind::second_loop_device:
      return "SecondLoopDevice";
    case SceneKind::fuse_view_of_mounted_image:
      return "FuseViewOfAMountedImage";
    case SceneKind::image_on_the_read_disk:
      return "ImageOnTheReadDisk";
    case SceneKind::btrfs_folder:
      return "BtrfsFolder";
    case SceneKind::image_on_a_fuseblk_disk:
      return "ImageOnAFuseblkDisk";
    case SceneKind::btrfs_other_member:
      return "BtrfsOtherMember";
    case SceneKind::overlay_upper_on_the_disk:
      return "OverlayUpperOnTheDisk";
    case SceneKind::fuse_view_naming_no_source:
      return "FuseViewNamingNoSource";
  }
  return "";
}

Scene::Scene(SceneKind kind) {
  if (!running_as_root()) {
    why_not_ = "loop devices and mounts need root";
    return;
  }
  // A reason set by a failing step is kept; this general one covers steps that return false
  // without giving any, such as a failed mkfs.btrfs.
  if (!build(kind) && why_not_.empty()) why_not_ = "could not build the " + scene_name(kind) + " layout";
  if (!why_not_.empty()) return;
  // Whatever mounting wrote into the images is on them before the program runs.
  ::sync();
}

Scene::~Scene() {
  // A loop device can be let go only after the mount on it is gone, and an inner image's device
  // before the outer mount that holds the image. This also cleans up a half-built scene, since the
  // constructor returns normally on failure.
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  view_.reset();
}

bool Scene::run(const std::string& command) { return run_quietly(command); }

std::string Scene::attach(const std::string& image) {
  // Tests that run beside this one take loop devices too: the free one
  // losetup found may be taken before it is bound, and is tried again.
  std::string device;
  for (int tries = 0; tries < 10 && device.rfind("/dev/", 0) != 0; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device = output_of("losetup -f --show " + quoted(image));
  }
  if (device.rfind("/dev/", 0) != 0) {
    why_not_ = "losetup could not attach " + image;
    return "";
  }
  undo_.push_back([device] { run_quietly("losetup -d " + device); });
  return device;
}

// No access times: the program's own look at the target must not make the
// file system write, or the images would change without any file written.
std::string Scene::mount(const std::string& what, const std::string& how) {
  const std::string at = dir_.file("mnt" + std::to_string(++mounts_));
  // `how` stays unquoted because it is a command with its options, which the shell must split.
  if (!run("mkdir -p " + quoted(at)) || !run(how + " " + quoted(what) + " " + quoted(at))) {
    why_not_ = "could not mount " + what + " with " + how;
    return "";
  }
  // A busy mount refuses the plain umount; the lazy one still takes it out of the directory tree.
  undo_.push_back([at] { run_quietly("umount " + quoted(at) + " || umount -l " + quoted(at)); });
  return at;
}

std::string Scene::image(const std::string& at, const std::string& make) {
  if (!run("truncate -s 48M " + quoted(at)) || !run(make + " " + quoted(at))) {
    why_not_ = "could not make an image with " + make;
    return "";
  }
  return at;
}

bool Scene::build(SceneKind kind) {
  const std::string ext2 = "mke2fs -q -F -t ext2", ext2_mount = "mount -o noatime";
  switch (kind) {
    case SceneKind::ntfs3g_on_the_image: {
      if (!run("command -v ntfs-3g && command -v mkntfs")) return why_not_ = "ntfs-3g is not installed", false;
      source_ = image(dir_.file("ntfs.img"), "mkntfs -q -F");
      target_ = source_.empty() ? "" : mount(source_, "ntfs-3g -o noatime");
      watched_ = {source_};
      return !target_.empty();
    }
    case SceneKind::second_loop_device: {
      const std::string img = image(dir_.file("card.img"), ext2);
      const std::string a = img.empty() ? "" : attach(img), b = a.empty() ? "" : attach(img);
      target_ = b.empty() ? "" : mount(b, ext2_mount);
      source_ = a;
      watched_ = {img};
      return !target_.empty();
    }
    case SceneKind::fuse_view_of_mounted_image: {
      const std::string img = image(dir_.file("card.img"), ext2);
      const std::string b = img.empty() ? "" : attach(img);
      target_ = b.empty() ? "" : mount(b, ext2_mount);
      if (target_.empty()) return false;
      auto view = std::make_shared<ImageViewMount>(img);
      if (!view->mounted()) return why_not_ = view->why_not(), false;
      source_ = view->view_path();
      view_ = view;
      watched_ = {img};
      return true;
    }
    case SceneKind::image_on_the_read_disk: {
      const std::string outer = image(dir_.file("disk.img"), ext2);
      const std::string a = outer.empty() ? "" : attach(outer);
      const std::string on_a = a.empty() ? "" : mount(a, ext2_mount);
      const std::string inner = on_a.empty() ? "" : image(on_a + "/inner.img", ext2);
      const std::string b = inner.empty() ? "" : attach(inner);
      target_ = b.empty() ? "" : mount(b, ext2_mount);
      source_ = a;
      watched_ = {outer};
      return !target_.empty();
    }
    case SceneKind::btrfs_folder: {
      if (!run("command -v mkfs.btrfs")) return why_not_ = "btrfs-progs is not installed", false;
      const std::string img = image(dir_.file("btrfs.img"), "truncate -s 128M");
      const std::string a = img.empty() ? "" : attach(img);
      if (a.empty() || !run("mkfs.btrfs -q -f " + a)) return false;
      const std::string at = mount(a, "mount -t btrfs -o noatime");
      if (at.empty() || !run("mkdir " + quoted(at + "/folder"))) return false;
      source_ = a;
      target_ = at + "/folder";
      watched_ = {img};
      return true;
    }
    case SceneKind::image_on_a_fuseblk_disk: {
      // Given a block device, ntfs-3g mounts as fuseblk, not fuse: the
      // image read is a file of that mount, whose bytes come from the
      // device, and so from the image behind the loop device.
      if (!run("command -v ntfs-3g && command -v mkntfs")) return why_not_ = "ntfs-3g is not installed", false;
      const std::string ntfs = image(dir_.file("ntfs.img"), "mkntfs -q -F");
      const std::string a = ntfs.empty() ? "" : attach(ntfs);
      const std::string at = a.empty() ? "" : mount(a, "ntfs-3g -o noatime");
      if (at.empty() || !run("head -c 1M /dev/urandom > " + quoted(at + "/disk.img") + " && mkdir " + quoted(at + "/out") +
                             " && sync"))
        return false;
      source_ = at + "/disk.img";
      target_ = at + "/out";
      watched_ = {source_, ntfs};
      return true;
    }
    case SceneKind::btrfs_other_member: {
      // Data on one device, metadata on both: the mount table names the
      // first, and writing into the file system changes the second.
      if (!run("command -v mkfs.btrfs")) return why_not_ = "btrfs-progs is not installed", false;
      const std::string one = image(dir_.file("one.img"), "truncate -s 128M");
      const std::string two = one.empty() ? "" : image(dir_.file("two.img"), "truncate -s 128M");
      const std::string a = two.empty() ? "" : attach(one), b = a.empty() ? "" : attach(two);
      if (b.empty() || !run("mkfs.btrfs -q -f -d single -m raid1 " + a + " " + b)) return false;
      const std::string at = mount(a, "mount -t btrfs -o noatime");
      if (at.empty() || !run("mkdir " + quoted(at + "/folder"))) return false;
      source_ = b;
      target_ = at + "/folder";
      watched_ = {two};
      return true;
    }
    case SceneKind::overlay_upper_on_the_disk: {
      const std::string img = image(dir_.file("card.img"), ext2);
      const std::string a = img.empty() ? "" : attach(img);
      const std::string on_a = a.empty() ? "" : mount(a, ext2_mount);
      const std::string lower = dir_.file("lower");
      if (on_a.empty() || !run("mkdir -p " + quoted(lower) + " " + quoted(on_a + "/up") + " " + quoted(on_a + "/work")))
        return false;
      // noatime: a listing of the merged folder would otherwise stamp a
      // time on the upper folder's inode, a write onto the image that no
      // check of torvek's made.
      target_ = mount("overlay", "mount -t overlay -o noatime,lowerdir=" + lower + ",upperdir=" + on_a + "/up,workdir=" + on_a +
                                     "/work");
      source_ = a;
      watched_ = {img};
      // An overlay's first look at its folders writes its own marks into
      // the upper one: made now, before anyone compares the image.
      return !target_.empty() && run("ls -la " + quoted(target_) + " && sync");
    }
    case SceneKind::fuse_view_naming_no_source: {
      const std::string img = image(dir_.file("card.img"), ext2);
      const std::string b = img.empty() ? "" : attach(img);
      target_ = b.empty() ? "" : mount(b, ext2_mount);
      if (target_.empty()) return false;
      auto view = std::make_shared<ImageViewMount>(img, false);
      if (!view->mounted()) return why_not_ = view->why_not(), false;
      source_ = view->view_path();
      view_ = view;
      watched_ = {img};
      return true;
    }
  }
  return false;
}

FileState state_of(const std::string& path) {
  FileState s;
  // sha256sum prints the path after the hash, so only states of the same path can compare equal. A
  // file that cannot be read leaves this empty.
  s.bytes_digest = output_of("sha256sum " + quoted(path));
  struct stat st {};
  // Whole nanoseconds, so changes within one second show: 2 s and 5 ns give 2000000005. A failed
  // stat leaves 0.
  if (::stat(path.c_str(), &st) == 0) s.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

}  // namespace torvek::testing
