/*
 * Runs real dumps over a temporary image file and directory that stand for drives A and C, and
 * works out separately what they should produce. A test writes the image, builds HostDisks from
 * the drive map and calls screen_dump, which opens the drives and hands them to dump_sectors, with
 * hooks in between if asked. The files left in the target are then compared with expected_files,
 * and the console's cells with an ExpectedScreen built on a copy of the painted background.
 */
#include "tests/dump/dump_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tests/fixtures/floppy_image.h"

namespace torvek::testing {

namespace {

constexpr unsigned char expected_attr = 112;
// This must differ from expected_attr, so that a cell the dump has drawn differs from the
// background even where the character happens to be the same.
constexpr unsigned char background_attr = 0x1E;

// A short write counts as a failure too, since nothing here writes the remainder.
void write_all_at(int fd, const std::string& bytes, off_t offset) {
  if (pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("pwrite failed");
}

// n for "TORVEKn.DAT" (no leading zero), else 0.
int output_file_number(const std::string& name) {
  // The length test demands at least one character between head and tail, which makes digits[0]
  // below valid. TORVEK12.DAT gives 12; TORVEK.DAT and TORVEK01.DAT give 0.
  const std::string head = "TORVEK", tail = ".DAT";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

}  // namespace

std::string text_sector(unsigned seed) {
  const std::string words = "sector " + std::to_string(seed) + " holds a line of plain text.\r\n";
  std::string s;
  while (s.size() < sector_bytes) s += words;
  // The last line is usually cut short: with seed 5 a line has 38 bytes, so 14 of them make 532
  // and the final 20 go.
  s.resize(sector_bytes);
  return s;
}

std::string filled_sector(unsigned char byte) { return std::string(sector_bytes, static_cast<char>(byte)); }

std::string bytes_then_blanks(const std::vector<int>& bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  s.resize(sector_bytes, ' ');
  return s;
}

// The zero is appended as a character because a string literal would end at it. The sector is not
// all one byte, so expected_files has to test for it separately.
std::string fill_pattern() {
  std::string s(sector_bytes - 1, ' ');
  s += '\0';
  return s;
}

DumpDrives::DumpDrives() { std::filesystem::create_directory(target); }

// A sector's number is just its place in the list, so an entry that is not 512 bytes long would
// shift all those after it.
void DumpDrives::write_image(const std::vector<std::string>& sectors) const {
  std::string bytes;
  for (const std::string& s : sectors) bytes += s;
  fixtures::write_file(image, bytes);
}

void DumpDrives::write_sparse_image(unsigned total,
                                    const std::map<unsigned, std::string>& sectors) const {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + image);
  // Extending the file makes the gaps read as zeros without writing them. The result is checked
  // only after the close, so the descriptor is not left open by that error.
  const bool sized = ftruncate(fd, off_t{total} * sector_bytes) == 0;
  for (const auto& [number, content] : sectors) write_all_at(fd, content, off_t{number} * sector_bytes);
  ::close(fd);
  if (!sized) throw std::runtime_error("ftruncate failed");
}

DriveMap DumpDrives::map(const std::set<std::uint64_t>& unreadable) const {
  DriveMap m;
  m['A'] = Drive{image, DriveKind::image, unreadable};
  m['C'] = Drive{target, DriveKind::directory, {}};
  m.current = 'C';
  return m;
}

std::vector<std::string> DumpDrives::target_names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(target))
    names.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorting by name puts TORVEK10.DAT before TORVEK2.DAT, which is
  // why output_files orders by number instead.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DumpDrives::output_files() const {
  std::map<int, std::string> by_number;
  for (const std::string& name : target_names()) {
    const int number = output_file_number(name);
    if (number > 0) by_number[number] = fixtures::read_file(target + "/" + name);
  }
  std::vector<std::string> files;
  for (const auto& [number, content] : by_number) {
    // With files 1 and 3 present, one file is in the list when 3 comes up, 2 is expected, and the
    // gap throws.
    if (number != static_cast<int>(files.size()) + 1)
      throw std::runtime_error("output files are not numbered 1, 2, 3, ...");
    files.push_back(content);
  }
  return files;
}

std::vector<std::string> expected_files(const std::vector<std::optional<std::string>>& sectors,
                                        bool translate, int quota) {
  // There is one file from the start, so a read that keeps nothing still gives one empty file.
  std::vector<std::string> files(1);
  int in_file = 0;
  for (const auto& sector : sectors) {
    if (!sector || *sector == fill_pattern()) continue;
    if (std::count(sector->begin(), sector->end(), sector->front()) == sector_bytes) continue;
    // The quota counts kept sectors, not bytes, so left-out bytes do not move the cut. With a
    // quota of 2, five kept sectors give files of 2, 2 and 1; four give 2, 2 and an empty one.
    if (in_file == quota) {
      files.emplace_back();
      in_file = 0;
    }
    for (unsigned char c : *sector) {
      // The high bit goes before the test for 26, so with translation on a byte 154 becomes 26 and
      // is left out as well.
      if (translate) c &= 0x7F;
      if (c != 26) files.back() += static_cast<char>(c);
    }
    ++in_file;
  }
  // A file that got its last sector is followed by an empty one.
  if (in_file == quota) files.emplace_back();
  return files;
}

// Rows and columns count from 1 and both ends are included; row 1, column 1 is cell 0.
void ExpectedScreen::clear(int top, int left, int bottom, int right) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells[(r - 1) * screen_cols + c - 1] = Cell{' ', expected_attr};
}

void ExpectedScreen::text(int row, int col, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    cells[(row - 1) * screen_cols + col - 1 + i] = Cell{static_cast<unsigned char>(text[i]), expected_attr};
}

// An empty result means the grids are equal. The list stops after 12 cells to keep a failure
// readable.
std::string screen_differences(const CellGrid& want, const CellGrid& got) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < want.size() && shown < 12; ++i) {
    if (want[i] == got[i]) continue;
    ++shown;
    out += "(" + std::to_string(i / screen_cols + 1) + "," + std::to_string(i % screen_cols + 1) +
           ") want '" + static_cast<char>(want[i].ch) + "'/" + std::to_string(want[i].attr) +
           " got '" + static_cast<char>(got[i].ch) + "'/" + std::to_string(got[i].attr) + "\n";
  }
  return out;
}

ReadOptions read_options_of(const ScreenRequest& r) {
  // Only the exact text ON turns translation on. The fraction of the last sector is dropped from
  // the range here; screen_dump passes it on for display.
  return ReadOptions{.translate = r.translate == "ON",
                     .text_only = r.text_only,
                     .split = r.split,
                     .max_kilobytes = r.max_kilobytes,
                     .range = {r.start_sector, r.last_sector.whole},
                     .report = ""};
}

ReadEnd screen_dump(Console& console, HostDisks& disks, const ScreenRequest& r, const Between& between) {
  std::unique_ptr<SectorDevice> device = disks.open_device(r.read_drive[0]);
  if (between.before_read) device = std::make_unique<DeviceBetween>(std::move(device), between.before_read);
  // The drive's own target is opened only when the test supplies none, and is held here because
  // dump_sectors gets it by reference.
  std::unique_ptr<OutputTarget> own;
  if (!between.target) own = disks.open_target(r.target_drive[0]);
  const ShownRead shown{.read_drive = r.read_drive[0],
                        .target_drive = r.target_drive[0],
                        .last_sector = r.last_sector,
                        .target_directory = disks.drive_info(r.target_drive[0]).host_path};
  return dump_sectors(console, *device, between.target ? *between.target : *own, read_options_of(r), shown,
                      between.watcher);
}

TargetSpace::TargetSpace(HostDisks& disks, std::vector<std::int16_t> free_clusters)
    : TargetBetween(disks.open_target('C')), target_(disks.drive_map()['C'].path), free_(std::move(free_clusters)) {}

std::uint64_t TargetSpace::room() {
  // Counting comes first, so questions are numbered from 1 and the default plant_at of 0 never
  // matches.
  ++queries;
  if (queries == plant_at) fixtures::write_file(target_ + "/" + plant_name, "from the new disk");
  const bool listed = queries <= static_cast<int>(free_.size());
  // With the list {10, 0} the answers are 20,480 bytes, then 0, then 61,440,000 for each later
  // question. Listed counts must not be negative, as the cast would make them huge.
  const std::uint64_t clusters = listed ? static_cast<std::uint64_t>(free_[queries - 1]) : 30000;
  return clusters * 4 * 512;
}

// The characters run from 33 to 122 and are never a blank, so a cleared cell differs from the
// background in its character too.
void paint_background(Screen& s) {
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_cols; ++c)
      s.at(r, c) = Cell{static_cast<unsigned char>('!' + (r * 7 + c) % 90), background_attr};
  // The caller draws in its own colours; the dump must not depend on them.
  set_colours(s, 15, 1);
}

}  // namespace torvek::testing
