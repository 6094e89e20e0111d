/*
 * Makes FAT images from store and delete steps, zeroes their tables and optionally the root
 * directory, and works out what the raw sectors still hold. sector_runs finds a file's content by
 * its bytes alone, so it needs no tables, and pieces cuts that same content along the runs found.
 * tally compares outputs with the stored files; the last two functions supply documents and binary
 * data to store.
 */
#include "tests/dump/document_disks.h"

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tests/dump/text_corpus.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"

namespace torvek::testing {

namespace {

constexpr std::size_t sector = 512;
constexpr std::size_t piece_bytes = 16;

unsigned field16(const std::string& boot, std::size_t at) {
  return static_cast<unsigned char>(boot[at]) | static_cast<unsigned char>(boot[at + 1]) << 8;
}

std::string sector_of(const std::string& content, std::size_t n) {
  std::string s = content.substr(n * sector, sector);
  s.resize(sector, '\0');
  return s;
}

}  // namespace

std::string build_tool_disk(const std::string& path, const std::string& mkfs_command,
                            const std::vector<DiskStep>& steps, const std::string& work_dir) {
  std::string commands = mkfs_command;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const DiskStep& step = steps[i];
    if (step.remove) {
      commands += " && mdel -i \"$IMG\" ::" + step.file.name;
      continue;
    }
    const std::string host = work_dir + "/file" + std::to_string(i);
    fixtures::write_file(host, step.file.content);
    commands += " && mcopy -i \"$IMG\" '" + host + "' ::" + step.file.name;
  }
  return fixtures::make_image(path, {commands, {"mkfs.fat", "mcopy", "mdel"}});
}

namespace {

// Zeroes one unbroken span that starts after the reserved sectors, so the boot sector stays. With
// 1 reserved sector, 2 tables of 9 sectors and 224 root entries of 32 bytes, that is 18 + 14 = 32
// sectors from byte 512.
void wipe(const std::string& path, bool directory_too) {
  const std::string boot = fixtures::read_file(path).substr(0, sector);
  const std::size_t reserved = field16(boot, 0x0E);
  const std::size_t fats = static_cast<unsigned char>(boot[0x10]);
  // FAT32 keeps its table size at 0x24 and its root directory in a
  // cluster, the first one (cluster 2) as mkfs.fat makes it.
  const bool fat32 = field16(boot, 0x16) == 0;
  const std::size_t fat_sectors = fat32 ? field16(boot, 0x24) | field16(boot, 0x26) << 16 : field16(boot, 0x16);
  const std::size_t root_sectors =
      !directory_too ? 0 : fat32 ? static_cast<unsigned char>(boot[0x0D]) : field16(boot, 0x11) * 32 / sector;
  fixtures::write_bytes_at(path, reserved * sector, std::string((fats * fat_sectors + root_sectors) * sector, '\0'));
}

}  // namespace

void wipe_tables_and_directory(const std::string& path) { wipe(path, true); }

void wipe_tables(const std::string& path) { wipe(path, false); }

// Looks a sector up afresh only when it cannot extend the current run. 1300 bytes make 3 sectors,
// the last zero-padded; found at 33, 34 and 60 they give {33, 34} and {60, 60}. The result is
// empty for empty content and also when one sector is not found.
std::vector<Extent> sector_runs(const std::string& image, const std::string& content) {
  std::unordered_multimap<std::string_view, std::uint64_t> where;
  const std::string_view all(image);
  for (std::uint64_t s = 0; s * sector < image.size(); ++s) where.emplace(all.substr(s * sector, sector), s);
  std::vector<Extent> runs;
  const std::size_t count = (content.size() + sector - 1) / sector;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string wanted = sector_of(content, n);
    // The sector right after the run's last goes on the run where it fits.
    if (!runs.empty() && (runs.back().last + 1) * sector + sector <= image.size() &&
        all.substr((runs.back().last + 1) * sector, sector) == wanted) {
      ++runs.back().last;
      continue;
    }
    // Among several sectors with the same bytes, which one is found is unspecified.
    const auto found = where.find(wanted);
    if (found == where.end()) return {};
    runs.push_back({found->second, found->second});
  }
  return runs;
}

// The last piece is clipped to the content: 1300 bytes over runs of 2 and 1 sectors give 1024 and
// 276 bytes.
std::vector<std::string> pieces(const std::string& content, const std::vector<Extent>& runs) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (const Extent& r : runs) {
    const std::size_t bytes = (r.last - r.first + 1) * sector;
    out.push_back(content.substr(at, bytes));
    at += bytes;
  }
  return out;
}

Tally tally(const std::vector<std::string>& outputs, const std::vector<StoredFile>& files,
            const std::vector<std::string>& other_binary) {
  std::unordered_set<std::string_view> binary_pieces;
  // The set keeps views into the strings passed here, so they must outlive it; a temporary would
  // leave them dangling.
  auto add_pieces = [&](const std::string& bytes) {
    for (std::size_t at = 0; at + piece_bytes <= bytes.size(); at += piece_bytes) {
      const std::string_view p = std::string_view(bytes).substr(at, piece_bytes);
      // A run of one byte value is in text as well (blanks, padding).
      if (std::any_of(p.begin(), p.end(), [&](char c) { return c != p.front(); })) binary_pieces.insert(p);
    }
  };
  for (const StoredFile& f : files)
    if (!f.document) add_pieces(f.content);
  for (const std::string& b : other_binary) add_pieces(b);

  Tally t;
  std::set<std::string> output_set(outputs.begin(), outputs.end());
  for (const StoredFile& f : files) t.whole_documents += f.document && output_set.count(f.content) > 0;
  for (const std::string& out : outputs) {
    const std::string_view o(out);
    bool binary = false;
    // Stored pieces start at multiples of 16, but outputs are searched at every offset, so a piece
    // is found wherever it landed.
    for (std::size_t at = 0; !binary && at + piece_bytes <= o.size(); ++at)
      binary = binary_pieces.count(o.substr(at, piece_bytes)) > 0;
    t.binary_outputs += binary;
  }
  return t;
}

std::vector<std::string> real_documents(std::size_t count, std::size_t least, std::size_t most) {
  std::vector<std::string> docs;
  std::set<std::string> seen;
  for (auto source : {licence_texts(), copyright_texts()}) {
    for (std::string& text : source) {
      if (docs.size() == count) return docs;
      // Skipping multiples of 512 makes each document end inside a sector. Fewer than count come
      // back when the texts run out.
      if (text.size() < least || text.size() > most || text.size() % sector == 0 || !seen.insert(text).second)
        continue;
      docs.push_back(std::move(text));
    }
  }
  return docs;
}

std::string photo_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  // The explicit length keeps the zero bytes inside the literal. A size below 13 cuts this header
  // short.
  std::string bytes = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13);
  while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
  bytes.resize(size);
  return bytes;
}

}  // namespace torvek::testing
