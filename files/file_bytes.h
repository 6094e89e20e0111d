// A file's bytes read by its runs through the disk's own device, so that
// every byte on a sector that cannot be read, or that a rescue map does
// not mark finished, is known as missing and never filled in.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "files/disk_files.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// Takes bytes of the file at `file_offset`; false stops the read.
using FileBytesSink = std::function<bool(std::uint64_t file_offset, std::string_view bytes)>;

struct FileRead {
  std::vector<ByteRange> missing;  // in file offsets, sorted and merged
  bool stopped = false;            // the sink said to stop
};

// Reads every stored byte of `file` in file order and gives what could be
// read to `sink` (none may be given: the read then only finds what is
// missing). Holes and zeros runs are given as nothing: they read as zeros.
FileRead read_file_bytes(SectorDevice& device, const FoundFile& file, const FileBytesSink& sink);

// The disk's bytes that cannot be read, as far as they are known without
// reading (a rescue map's unfinished areas, the part of a file system past
// an image's end), inside `range`, sorted.
using UnreadableBytes = std::function<std::vector<ByteRange>(ByteRange range)>;

// What of `file` lies on such bytes, or nowhere the file system knows.
std::vector<ByteRange> missing_without_reading(const FoundFile& file, const UnreadableBytes& unreadable);

std::uint64_t total_bytes(const std::vector<ByteRange>& ranges);

// Adds [begin, end) to sorted, merged ranges that end at or before `begin`'s neighbourhood.
void append_range(std::vector<ByteRange>& ranges, ByteRange range);

}  // namespace torvek
