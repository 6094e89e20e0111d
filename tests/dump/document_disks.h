// Disks as a person brings them for salvage: real documents and binary
// files (photos, programs) written by mkfs.fat and mcopy or by the fixture
// builder, some deleted and overwritten so that a document lies in pieces,
// then the allocation tables and the directory wiped. And the tally of
// what a read of one made of its documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvek::testing {

struct StoredFile {
  std::string name;  // 8.3, upper case
  std::string content;
  bool document = true;  // a text document; else binary
};

// One step of filling a disk: copy a file onto it, or delete one.
struct DiskStep {
  bool remove = false;
  StoredFile file;
};

// Runs the steps on an image that `mkfs_command` makes at "$IMG" (for
// example "mkfs.fat -C \"$IMG\" 1440"); "" when it was built, else why not.
std::string build_tool_disk(const std::string& path, const std::string& mkfs_command,
                            const std::vector<DiskStep>& steps, const std::string& work_dir);

// Zeroes the allocation tables and the root directory of a FAT image,
// where its boot sector says they are (FAT32: the root's first cluster).
// The boot sector itself stays.
void wipe_tables_and_directory(const std::string& path);

// Zeroes the allocation tables only: the directory survives.
void wipe_tables(const std::string& path);

struct Extent {
  std::uint64_t first = 0, last = 0;
  bool operator==(const Extent&) const = default;
};

// Where the bytes of `content` lie on `image`: the runs of consecutive
// sectors, in the file's order, found by its sectors' bytes (the last one
// with NUL slack). Empty when some piece of it is not on the image.
std::vector<Extent> sector_runs(const std::string& image, const std::string& content);

// The file's pieces as they lie on the disk, one string per run.
std::vector<std::string> pieces(const std::string& content, const std::vector<Extent>& runs);

struct Tally {
  int whole_documents = 0;  // documents that are one output file, byte for byte
  int binary_outputs = 0;   // output files holding bytes of a binary file
};

// `binary` holds the binary files' contents and any other binary bytes on
// the disk (its boot sector); a file holds some when one of their 16-byte
// pieces is in it.
Tally tally(const std::vector<std::string>& outputs, const std::vector<StoredFile>& files,
            const std::vector<std::string>& other_binary);

// Real text documents of a Debian system, `count` of them of at least
// `least` bytes, none ending at a sector boundary, all different.
std::vector<std::string> real_documents(std::size_t count, std::size_t least, std::size_t most);

// Bytes as random as a compressed photo's, with a header of one.
std::string photo_bytes(std::size_t size, unsigned seed);

}  // namespace torvek::testing
