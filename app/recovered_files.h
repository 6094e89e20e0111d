// The files of a walk written into a folder by their names: each file's
// bytes read by its runs through the disk's device, what cannot be read
// (or the rescue map does not mark finished) left as holes and told, the
// whole bounded by what the disk can hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/disk_files.h"
#include "platform/disk/named_tree.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct RecoverChoice {
  bool live = true;
  bool deleted = true;
  // Names the files of the file systems' roots may not take in the
  // folder's root: the program's own (deleted/, carved/, the report).
  std::vector<std::string> reserved;
};

struct RecoveredFile {
  std::size_t file = 0;             // index into DiskFiles::files
  std::string saved_as;             // from the folder's root
  std::vector<ByteRange> missing;   // of the file's bytes: holes in what was written
};

struct SkippedFile {
  std::string path;  // as partition_path gives it
  std::string why;
};

struct Recovered {
  std::vector<RecoveredFile> files;
  std::vector<SkippedFile> skipped;
  std::string failure;  // what ended the writing early, with the host's reason; "" when it ran to its end
};

// After each file, with the files done, the bytes written so far and the
// bytes of this file.
using RecoverProgress =
    std::function<void(std::size_t files_done, std::size_t files_chosen, std::uint64_t bytes, std::uint64_t file_bytes)>;

Recovered recover_files(SectorDevice& device, const DiskFiles& disk, const RecoverChoice& choice, NamedTree& tree,
                        const RecoverProgress& progress);

// The folders and the name a file goes to under the folder's root:
// N/ before its path where the disk holds several file systems, deleted/
// before a deleted one's.
struct SavedPlace {
  std::vector<std::string> folders;
  std::string name;
};
SavedPlace saved_place(const DiskFiles& disk, const FoundFile& file, const std::vector<std::string>& reserved);

}  // namespace torvek
