#include "app/drive_listing.h"

#include <vector>

#include "platform/base/figure_texts.h"
#include "platform/console/host_text.h"

namespace torvek {

namespace {

constexpr int first_row = 19;
constexpr int rows = 2;
constexpr int first_col = 3;
constexpr int listing_cells = 76;  // columns 3 to 78, a blank inside each side of the frame
constexpr int column_gap = 2;
constexpr std::string_view separator = "  ";

std::string_view kind_word(DriveKind kind) {
  switch (kind) {
    case DriveKind::image:
      return "image";
    case DriveKind::block_device:
      return "device";
    case DriveKind::directory:
      return "folder";
    case DriveKind::none:
      break;
  }
  return "";
}

// The path whole, or nothing when it does not fit.
std::string with_whole_path(const std::string& head, const std::string& path, const std::string& tail,
                            std::size_t cells) {
  const std::string shown = cp437_of_utf8(path);
  if (head.size() + shown.size() + tail.size() > cells) return "";
  return head + shown + tail;
}

// The path shortened in the middle to the cells the tail leaves it, or
// nothing when that would leave too little of it to tell which it is.
std::string with_short_path(const std::string& head, const std::string& path, const std::string& tail,
                            std::size_t cells) {
  constexpr std::size_t fewest_path_cells = 12;
  if (head.size() + tail.size() + fewest_path_cells > cells) return "";
  return head + host_text(path, cells - head.size() - tail.size()) + tail;
}

}  // namespace

std::string drive_entry(char letter, const DriveInfo& info, std::size_t cells) {
  const std::string head = std::string(1, letter) + std::string(separator) + std::string(kind_word(info.kind)) +
                           std::string(separator);
  // The path says the most, then the size: the path stays whole as long
  // as it can, the count of sectors gives way to the shorter size in
  // bytes, and only a path too long for both is shortened.
  if (info.sectors) {
    const std::string counted = std::string(separator) + std::to_string(*info.sectors) + " sectors";
    const std::string sized = std::string(separator) + size_text(*info.sectors * 512);
    for (const std::string& entry : {with_whole_path(head, info.host_path, counted, cells),
                                     with_whole_path(head, info.host_path, sized, cells),
                                     with_short_path(head, info.host_path, sized, cells)})
      if (!entry.empty()) return entry;
  }
  if (head.size() >= cells) return head.substr(0, cells);
  return head + host_text(info.host_path, cells - head.size());
}

void draw_drive_listing(Screen& s, DiskServices& disks, std::string_view note) {
  struct Listed {
    char letter;
    DriveInfo info;
  };
  std::vector<Listed> listed;
  for (char letter = 'A'; letter < 'A' + drive_count; ++letter)
    if (DriveInfo info = disks.drive_info(letter); info.kind != DriveKind::none) listed.push_back({letter, info});
  const int entries = static_cast<int>(listed.size()) + (note.empty() ? 0 : 1);
  if (entries == 0) return;
  set_colours(s, ColourRole::screen);  // as the setup screen leaves them
  const int columns = (entries + rows - 1) / rows;
  const int width = listing_cells / columns;
  const int cells = columns == 1 ? width : width - column_gap;
  for (int i = 0; i < entries; ++i) {
    const int row = first_row + i / columns;
    const int col = first_col + i % columns * width;
    const std::size_t n = static_cast<std::size_t>(i);
    write_at(s, row, col,
             n < listed.size() ? drive_entry(listed[n].letter, listed[n].info, static_cast<std::size_t>(cells))
                               : std::string(note.substr(0, static_cast<std::size_t>(cells))));
  }
}

std::string read_options_note(bool text_only, bool split) {
  if (!text_only && !split) return "";
  std::string note = "options";
  if (text_only) note += "  --text";
  if (split) note += "  --split";
  return note;
}

}  // namespace torvek
