// What the file systems on a disk still know of their files, as plain
// data: each regular file, live or deleted, with its path, its size and
// where its bytes lie on the disk. The walk reads the disk only through a
// `SectorDevice`, so an unreadable sector or one a rescue map does not
// mark finished reaches the file system as zeros and the file's bytes on
// it as missing; nothing here reads a file's bytes (file_bytes.h does).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/sector_device.h"

namespace torvek {

// Bytes [begin, end) of the disk, or of a file.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t size() const { return end - begin; }
  bool operator==(const ByteRange&) const = default;
};

enum class FileState { live, deleted };

enum class RunKind {
  stored,  // the bytes are on the disk at device_offset
  zeros,   // a sparse hole, or past what NTFS says was ever written: zeros, nothing to read
  unknown, // the file system lost where they are: missing
};

// A stretch of a file's bytes and where it lies.
struct FileRun {
  std::uint64_t file_offset = 0;
  std::uint64_t device_offset = 0;  // bytes from the disk's start; stored runs only
  std::uint64_t length = 0;
  RunKind kind = RunKind::stored;
  bool operator==(const FileRun&) const = default;
};

// Data the file system keeps inside the file's own record (NTFS resident
// data, ext4 inline data): taken from the record as the library read it
// through the device, and missing where the record's sectors cannot be
// read. Where the library cannot say where the record lies (ext4), an
// unreadable record reached it as zeros, which hold no file at all.
struct ResidentData {
  std::string bytes;
  std::vector<ByteRange> home;  // the disk's bytes of the record; empty where the library cannot say
  bool operator==(const ResidentData&) const = default;
};

struct FoundFile {
  int file_system = 0;          // index into DiskFiles::file_systems
  // As the file system spells it, from its root: "/docs/a.txt"; a slash
  // inside a name (a damaged directory's) is U+2215, so the path splits
  // only at its folders.
  std::string path;
  FileState state = FileState::live;
  std::uint64_t size = 0;
  std::vector<FileRun> runs;    // in file order; a byte of [0, size) in none of them is missing
  std::optional<ResidentData> resident;
  bool operator==(const FoundFile&) const = default;
};

struct FileSystemFound {
  int partition = 0;            // the partition's number as Linux counts it; 0 on a disk without a table
  std::string type;             // the library's name: "fat16", "ntfs", "ext4", ...
  ByteRange bytes;              // where it lies on the disk
  std::uint32_t block_size = 0;
  // Blocks in use (files and the file system's own structures), merged,
  // as disk bytes; filled only when the walk is asked for them.
  std::vector<ByteRange> allocated;
};

// Something the walk refused to follow, for the listing's and the report's
// readers: a directory that contains itself, a size no disk of this one's
// holds.
struct WalkProblem {
  int file_system = 0;
  std::string path;
  std::string what;
};

struct DiskFiles {
  std::vector<FileSystemFound> file_systems;
  std::vector<FoundFile> files;
  std::vector<WalkProblem> problems;
};

struct WalkOptions {
  bool allocation = false;  // fill FileSystemFound::allocated (one more pass over each file system)
  // Look for files no folder names any more: on FAT and exFAT that reads
  // every record the file system could hold, all of its data area.
  bool orphans = true;
};

// Every regular file of every file system found on `device`: in the
// partitions of an MBR or GPT table, else at its start. No file system
// gives an empty list.
DiskFiles walk_disk_files(SectorDevice& device, const WalkOptions& options = {});

// "2:/docs/a.txt" where the disk holds several file systems, else the path.
std::string partition_path(const DiskFiles& disk, const FoundFile& file);

}  // namespace torvek
