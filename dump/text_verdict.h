// What a text-only read does with each sector it reads: the one decision
// the read engine asks for, sector by sector, in the order of the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump/fat_directory.h"
#include "dump/file_system_names.h"
#include "dump/ntfs_record.h"
#include "platform/disk/sector_device.h"

namespace torvek {

enum class TextAction {
  not_text,           // skip it, as a sector that is no text
  keep,               // write it as it is
  keep_bit7_cleared,  // write it with bit 7 of every byte cleared: word-processor text
  keep_bytes,         // write `bytes` in its place: the text a file record holds
};

struct TextVerdict {
  TextAction action = TextAction::not_text;
  std::string_view bytes{};      // keep_bytes: valid until the next judge_text_sector
  bool starts_document = false;  // these bytes begin a document
  bool ends_document = false;    // and these end one
  // A document that a directory entry names: the entry, for the report
  // ("REPORT.TXT", "?EPORT.TXT (deleted)"); valid as `bytes` is.
  std::string_view document_name{};
};

// What the decision remembers from one sector to the next. One per read,
// fresh at its start but for the two options.
struct TextReading {
  bool text_only = true;  // else every sector read is kept, and only cut
  bool split = false;     // a document's file ends at its directory entry's size
  std::optional<std::uint64_t> last_kept{};  // the last sector kept, by number
  // The file record whose resident data goes on in the next sector.
  std::optional<NtfsResidentData> record{};
  std::uint64_t record_first = 0;  // the record's first sector
  bool record_bit7 = false;        // its data is word-processor text
  std::string bytes{};             // what a keep_bytes verdict points at
  // What a surviving FAT directory says: the volume, its files by first
  // sector, and the one under way with the bytes it has left.
  std::optional<FatVolume> volume{};
  std::map<std::uint64_t, FatFileEntry> files{};
  bool named = false;  // a named document is under way
  std::uint64_t named_left = 0;
  std::string name{};  // what document_name points at
  // What the file systems the library reads say of the sectors no
  // directory entry begins a file at; none before a read that splits.
  std::shared_ptr<const FileSystemNames> file_systems{};
  // The directory sectors a walk from the roots read before the read:
  // their files are in `files` already, with their folders. Ascending.
  std::vector<std::uint64_t> walked_sectors{};
  // The long-name slots at the end of the directory sector last met.
  LongNameSlots slots{};
  std::optional<std::uint64_t> last_directory_sector{};
  // Files whose entries were met after their first sector had been read,
  // by first sector: the map names their documents once the read ends.
  std::map<std::uint64_t, FatFileEntry> late_files{};
};

// The decision for sector number `sector` of the read, holding `bytes` as
// read (512, or fewer at an image's end), before bit 7 is cleared. The
// engine asks it, under --text or --split, only of sectors that were read
// and are not uniform, and for each of those once, in ascending order. A
// directory only names and cuts: without --text every sector is kept.
TextVerdict judge_text_sector(TextReading& reading, std::uint64_t sector, std::string_view bytes);

// Before a read that splits: the files the FAT directories on `device` name,
// walked from their roots, so that a directory stored after its files names
// them as the read meets them; and the files of every file system the
// library reads there, which name the documents no entry does.
void learn_directories_ahead(TextReading& reading, SectorDevice& device);

}  // namespace torvek
