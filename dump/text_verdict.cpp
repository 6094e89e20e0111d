#include "dump/text_verdict.h"

#include <algorithm>
#include <cstring>

#include "dump/fat_tree.h"
#include "dump/text_sector.h"

namespace torvek {

namespace {

constexpr std::size_t sector_bytes = 512;

void clear_bit_7(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(c & 0x7F);
}

// The next piece of the resident data of the record under way: the bytes
// of this sector, its last two put back, up to the data's end.
TextVerdict record_goes_on(TextReading& reading, std::uint64_t sector, std::string_view bytes) {
  const NtfsResidentData& record = *reading.record;
  const std::size_t index = static_cast<std::size_t>(sector - reading.record_first);
  std::string piece(bytes);
  if (!undo_ntfs_fixup(piece, index, record)) {  // torn: the data ends with what came before
    reading.record.reset();
    return {};
  }
  const std::size_t start = index * sector_bytes;
  piece.resize(std::min(sector_bytes, record.end - start));
  if (reading.record_bit7) clear_bit_7(piece);
  const bool last = record.end <= start + sector_bytes;
  if (last) reading.record.reset();
  reading.bytes = std::move(piece);
  return {.action = TextAction::keep_bytes, .bytes = reading.bytes, .ends_document = last};
}

// The first sector of a file record with resident data: the data's bytes
// in it, once its last two bytes are put back, when they read as text.
// They are a document of their own, whatever lies around the record.
TextVerdict record_begins(TextReading& reading, std::uint64_t sector, std::string_view bytes,
                          NtfsResidentData record) {
  std::string piece(bytes);
  undo_ntfs_fixup(piece, 0, record);
  piece = piece.substr(record.first, std::min(record.end, sector_bytes) - record.first);
  const TextProfile profile = profile_text(piece);
  if (profile.body < piece.size() || !reads_as_text(profile)) return {};
  const bool bit7 = is_bit7_text(profile);
  if (bit7) clear_bit_7(piece);
  const bool last = record.end <= sector_bytes;
  if (!last) {
    reading.record = std::move(record);
    reading.record_first = sector;
    reading.record_bit7 = bit7;
  }
  reading.bytes = std::move(piece);
  return {.action = TextAction::keep_bytes, .bytes = reading.bytes, .starts_document = true, .ends_document = last};
}

// A few bytes before the padding, right after a sector that was no text:
// the end of a photo or a program (a PNG's last chunk, say) rather than a
// document's, unless they are plain words.
bool is_binary_tail(const TextReading& reading, std::uint64_t sector, std::string_view bytes,
                    const TextProfile& profile) {
  const bool follows_kept = reading.last_kept && *reading.last_kept + 1 == sector;
  return !follows_kept && is_short_tail(bytes, profile) &&
         (profile.odd_high > 0 || profile.controls > 0 || !profile.white_space);
}

void remember(std::map<std::uint64_t, FatFileEntry>& files, FatFileEntry f) {
  const auto [known, fresh] = files.try_emplace(f.first_sector, f);
  if (!fresh && replaces(f, known->second)) known->second = std::move(f);
}

// The boot sector of a FAT volume and its directory sectors, wherever the
// read meets them. A directory sector always holds NULs (the high bytes of
// sizes and clusters), text never does.
void learn_directories(TextReading& reading, std::uint64_t sector, std::string_view bytes) {
  if (std::optional<FatVolume> volume = fat_volume_at(sector, bytes)) {
    // The copy of a FAT32 boot sector lies inside the volume it describes.
    if (!reading.volume || sector >= reading.volume->end) reading.volume = volume;
    return;
  }
  if (!reading.volume || std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) return;
  if (std::binary_search(reading.walked_sectors.begin(), reading.walked_sectors.end(), sector)) return;
  // A long name's slots go on from the directory's sector before, if that
  // was the sector before this one.
  if (reading.last_directory_sector != sector - 1) reading.slots = {};
  std::vector<FatFileEntry> files = directory_files(bytes, *reading.volume, reading.slots);
  if (!files.empty() || reading.slots.any) reading.last_directory_sector = sector;
  for (FatFileEntry& f : files) {
    const std::uint64_t first = f.first_sector;
    // A file whose document was read already, without a name: the map
    // names it.
    remember(first >= sector ? reading.files : reading.late_files, std::move(f));
  }
}

TextVerdict judge_text(TextReading& reading, std::uint64_t sector, std::string_view bytes) {
  if (reading.record) {
    const std::uint64_t next = reading.last_kept ? *reading.last_kept + 1 : 0;
    if (sector == next) return record_goes_on(reading, sector, bytes);
    reading.record.reset();  // its next sector was not read
  }
  if (std::optional<NtfsResidentData> record = ntfs_resident_data(bytes))
    return record_begins(reading, sector, bytes, std::move(*record));
  const TextProfile profile = profile_text(bytes);
  if (!looks_like_text(bytes, profile) || is_binary_tail(reading, sector, bytes, profile)) return {};
  return {.action = is_bit7_text(profile) ? TextAction::keep_bit7_cleared : TextAction::keep};
}

// A document that begins where a directory entry says a file begins ends
// where the entry's size says, whatever follows it on the disk; one that
// begins on a sector a file of another file system holds, where the file's
// piece there ends.
TextVerdict cut_at_entry(TextReading& reading, std::uint64_t sector, std::string_view bytes, TextVerdict verdict) {
  if (verdict.action == TextAction::keep_bytes) return verdict;  // a file record: a document already
  // The read goes up the disk: a file that begins below this sector will
  // not be met any more, and its entry need not be held.
  reading.files.erase(reading.files.begin(), reading.files.lower_bound(sector));
  const bool goes_on = reading.named && reading.last_kept && *reading.last_kept + 1 == sector;
  std::optional<FilePiece> piece;
  if (const auto named = reading.files.find(sector); named != reading.files.end()) {
    piece = FilePiece{.label = entry_label(named->second), .bytes = named->second.size};
  } else if (!goes_on && reading.file_systems) {
    piece = reading.file_systems->piece_at(sector);
  }
  if (piece) {
    reading.named = true;
    reading.named_left = piece->bytes;
    reading.name = std::move(piece->label);
    verdict.starts_document = true;
    verdict.document_name = reading.name;
  } else if (!goes_on) {
    reading.named = false;
    return verdict;
  }
  if (reading.named_left > bytes.size()) {
    reading.named_left -= bytes.size();
    return verdict;
  }
  reading.bytes.assign(bytes.substr(0, static_cast<std::size_t>(reading.named_left)));
  if (verdict.action == TextAction::keep_bit7_cleared) clear_bit_7(reading.bytes);
  reading.named = false;
  verdict.action = TextAction::keep_bytes;
  verdict.bytes = reading.bytes;
  verdict.ends_document = true;
  return verdict;
}

}  // namespace

void learn_directories_ahead(TextReading& reading, SectorDevice& device) {
  FatTree tree = walk_fat_volumes(device);
  for (FatFileEntry& f : tree.files) remember(reading.files, std::move(f));
  reading.walked_sectors = std::move(tree.directory_sectors);
  reading.file_systems = std::make_shared<const FileSystemNames>(device);
}

TextVerdict judge_text_sector(TextReading& reading, std::uint64_t sector, std::string_view bytes) {
  if (reading.split) learn_directories(reading, sector, bytes);  // only --split cuts
  TextVerdict verdict = reading.text_only ? judge_text(reading, sector, bytes) : TextVerdict{.action = TextAction::keep};
  if (verdict.action == TextAction::not_text) return verdict;
  if (reading.split) verdict = cut_at_entry(reading, sector, bytes, verdict);
  reading.last_kept = sector;
  return verdict;
}

}  // namespace torvek
