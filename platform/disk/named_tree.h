// A folder that receives files under names from outside the program (a
// damaged file system's): every folder and file is made relative to held
// descriptors with O_NOFOLLOW, so no name, link or rename can lead out of
// it; nothing that is there already is opened for writing or followed;
// a name taken, or one that is no folder where a folder is wanted, gives
// the next free "NAME (2).EXT", "NAME (3).EXT", ...; names too long for
// the host are cut at a character's end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/unique_fd.h"

namespace torvek {

struct CreatedFile {
  UniqueFd fd;        // open for writing, empty on failure
  std::string path;   // from the tree's root, as made: "docs/a (2).txt"
  int error = 0;      // the host's errno when fd is empty
};

class NamedTree {
 public:
  // `root` is a folder held open (O_DIRECTORY); the tree owns it.
  explicit NamedTree(UniqueFd root) : root_(std::move(root)) {}

  // A new file `name` in the folders `folders` under the root, each made
  // where it is missing (mode 0777 and the file's 0666, less the umask).
  CreatedFile create(const std::vector<std::string>& folders, std::string_view name);

 private:
  // The folders open now, from the root: the name asked for, the path it got.
  struct OpenFolder {
    std::string asked;
    std::string made;
    UniqueFd fd;
  };
  int folder_fd(std::size_t depth) const { return depth == 0 ? root_.get() : chain_[depth - 1].fd.get(); }

  UniqueFd root_;
  std::vector<OpenFolder> chain_;
};

// `name` made safe as one name of a host folder: no slash, no NUL, not
// "." or "..", at most 255 bytes with " (n)" put before its extension
// when `n` is above 1.
std::string host_name(std::string_view name, unsigned n);

}  // namespace torvek
