#include "app/drive_listing.h"

#include <algorithm>
#include <vector>

#include "platform/base/figure_texts.h"
#include "platform/console/host_text.h"

namespace torvek {

namespace {

constexpr int first_row = 19;
constexpr int rows = 2;
// Row 18 of the setup screen is blank too: a listing too crowded for two
// rows starts there.
constexpr int most_rows = 3;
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

namespace {

struct Listed {
  char letter;
  DriveInfo info;
};

// What an entry must keep however crowded the listing: its letter, its
// kind, the file's own name and its size.
struct EntryParts {
  std::string head;    // the letter and the kind
  std::string folder;  // the path up to the file's own name, CP437
  std::string name;    // the file's own name (a folder's with its slash)
  std::string counted, sized;  // "2880 sectors", "1.47 MB"; "" where the host does not tell
};

EntryParts parts_of(const Listed& l) {
  EntryParts p;
  p.head = std::string(1, l.letter) + " " + std::string(kind_word(l.info.kind));
  const std::string path = cp437_of_utf8(l.info.host_path);
  // A folder given as "out/" is named with its slash.
  const std::size_t end = path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
  const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const std::size_t name_at = slash == std::string::npos || slash + 1 >= path.size() ? 0 : slash + 1;
  p.folder = path.substr(0, name_at);
  p.name = path.substr(name_at);
  if (l.info.sectors) {
    p.counted = std::to_string(*l.info.sectors) + " sectors";
    p.sized = size_text(*l.info.sectors * 512);
  }
  return p;
}

// How much of each entry the listing shows, richest first: the wide
// spacing of a roomy listing, the size in bytes, single blanks, the
// folder part shortened, then left out. The name is never shortened here.
enum class Level { counted, sized, tight, short_folder, no_folder };
constexpr Level levels[] = {Level::counted, Level::sized, Level::tight, Level::short_folder, Level::no_folder};
constexpr std::size_t short_folder_cells = 12;

std::string entry_at(const EntryParts& p, Level level) {
  const bool wide = level == Level::counted || level == Level::sized;
  const std::string gap = wide ? "  " : " ";
  std::string head = p.head;
  if (wide) head.insert(1, " ");  // "A  image"
  std::string folder = p.folder;
  if (level == Level::short_folder) folder = shortened_in_middle(folder, short_folder_cells);
  if (level == Level::no_folder) folder.clear();
  const std::string& tail = level == Level::counted ? p.counted : p.sized;
  return head + gap + folder + p.name + (tail.empty() ? "" : gap + tail);
}

// "options --text": the note with its words one blank apart.
std::string single_spaced(std::string_view note) {
  std::string out;
  for (char c : note)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

// A note as roomy as the entries at `level`: whole, with its words one
// blank apart, and `short` without what it adds in brackets ("B: 99.8%
// rescued").
std::string note_at(const std::string& note, Level level, bool short_form = false) {
  if (level == Level::counted || level == Level::sized) return note;
  return single_spaced(short_form ? note.substr(0, note.find(" (")) : note);
}

// The note up to its last whole word within `cells`.
std::string note_within(std::string_view note, std::size_t cells) {
  if (note.size() <= cells) return std::string(note);
  const std::size_t cut = note.substr(0, cells + 1).rfind(' ');
  if (cut == std::string_view::npos) return "";
  return std::string(note.substr(0, note.find_last_not_of(' ', cut) + 1));
}

// Whether a grid cell kept what an entry must keep: its size or share,
// and its name, or of a name too long for any cell of the grid its end,
// which tells one image from another ("...998.img").
bool keeps_essentials(const std::string& shown, const EntryParts& p, std::size_t cells) {
  const std::size_t tail = p.sized.empty() ? 0 : 2 + p.sized.size();
  const std::size_t fixed = p.head.size() + 3 + tail;  // "A  image  "
  const std::size_t name_room = cells > fixed ? cells - fixed : 0;
  constexpr std::size_t telling_end = 7;
  const std::string must = p.name.size() <= name_room ? p.name : p.name.substr(p.name.size() - std::min(p.name.size(), telling_end));
  if (shown.find(must) == std::string::npos) return false;
  return p.sized.empty() || shown.find(p.sized) != std::string::npos || shown.find(p.counted) != std::string::npos;
}

struct Placed {
  int row, col;
  std::string text;
};

// The grid the listing has always had: one a row for two entries or
// fewer, else columns of equal width over rows 19 and 20. Empty when an
// entry would lose what it must keep, or the note a word.
std::vector<Placed> in_grid(const std::vector<Listed>& listed, const std::vector<std::string>& notes) {
  const int entries = static_cast<int>(listed.size() + notes.size());
  const int columns = (entries + rows - 1) / rows;
  const int width = listing_cells / columns;
  const auto cells = static_cast<std::size_t>(columns == 1 ? width : width - column_gap);
  std::vector<Placed> placed;
  for (int i = 0; i < entries; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    std::string text;
    if (n < listed.size()) {
      text = drive_entry(listed[n].letter, listed[n].info, cells);
      if (!keeps_essentials(text, parts_of(listed[n]), cells)) return {};
    } else {
      text = notes[n - listed.size()];
      if (text.size() > cells) return {};
    }
    placed.push_back({first_row + i / columns, first_col + i % columns * width, text});
  }
  return placed;
}

// The entries one after another in `row_count` rows ending on row 20, as
// many to a row as fit; empty when they do not all fit.
std::vector<Placed> in_rows(const std::vector<std::string>& texts, int row_count) {
  std::vector<Placed> placed;
  int row = 0, col = 0;
  for (const std::string& t : texts) {
    const int size = static_cast<int>(t.size());
    if (col > 0 && col + column_gap + size > listing_cells) ++row, col = 0;
    if (row >= row_count || size > listing_cells) return {};
    if (col > 0) col += column_gap;
    placed.push_back({first_row + rows - row_count + row, first_col + col, t});
    col += size;
  }
  return placed;
}

// The last resort of a listing too crowded for every name: equal columns
// over the three rows, each name shortened in the middle to its cell.
std::vector<Placed> names_shortened(const std::vector<EntryParts>& parts, const std::vector<std::string>& notes) {
  const int entries = static_cast<int>(parts.size() + notes.size());
  const int columns = (entries + most_rows - 1) / most_rows;
  const int width = listing_cells / columns;
  const auto cells = static_cast<std::size_t>(width - column_gap);
  std::vector<Placed> placed;
  for (int i = 0; i < entries; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    std::string text;
    if (n < parts.size()) {
      const EntryParts& p = parts[n];
      // A share keeps its figure: "99.8%".
      const std::string share = p.sized.substr(0, p.sized.find(" rescued"));
      const std::string tail = p.sized.empty() ? "" : " " + share;
      const std::size_t fixed = p.head.size() + 1 + tail.size();
      text = p.head + " " + shortened_in_middle(p.name, cells > fixed ? cells - fixed : 0) + tail;
    } else {
      text = note_within(single_spaced(notes[n - parts.size()]), cells);
    }
    placed.push_back({first_row + rows - most_rows + i / columns, first_col + i % columns * width,
                      text.substr(0, cells)});
  }
  return placed;
}

// The fewest names shortened, each by as little as it takes, the longest
// first, for the entries to fit the three rows one after another; empty
// when even names of a few letters do not.
std::vector<Placed> with_names_shortened(const std::vector<EntryParts>& parts, const std::vector<std::string>& notes) {
  constexpr std::size_t fewest_name_cells = 8;
  std::vector<EntryParts> shown = parts;
  std::vector<std::size_t> cells;
  for (const EntryParts& p : parts) cells.push_back(p.name.size());
  for (;;) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      shown[i].name = shortened_in_middle(parts[i].name, cells[i]);
      texts.push_back(entry_at(shown[i], Level::no_folder));
    }
    for (const std::string& note : notes) texts.push_back(note_at(note, Level::no_folder, true));
    if (std::vector<Placed> placed = in_rows(texts, most_rows); !placed.empty()) return placed;
    const auto longest = std::max_element(cells.begin(), cells.end());
    if (longest == cells.end() || *longest <= fewest_name_cells) return {};
    --*longest;
  }
}

std::vector<Placed> layout(const std::vector<Listed>& listed, const std::vector<std::string>& notes) {
  if (std::vector<Placed> grid = in_grid(listed, notes); !grid.empty()) return grid;
  std::vector<EntryParts> parts;
  for (const Listed& l : listed) parts.push_back(parts_of(l));
  // Every entry as rich as all can be, in two rows before three; the notes
  // lose what they add in brackets before any name is shortened.
  for (const bool short_notes : {false, true})
    for (Level level : levels)
      for (int row_count = rows; row_count <= most_rows; ++row_count) {
        if (short_notes && level != Level::no_folder) continue;
        std::vector<std::string> texts;
        for (const EntryParts& p : parts) texts.push_back(entry_at(p, level));
        for (const std::string& note : notes) texts.push_back(note_at(note, level, short_notes));
        if (std::vector<Placed> placed = in_rows(texts, row_count); !placed.empty()) return placed;
      }
  if (std::vector<Placed> placed = with_names_shortened(parts, notes); !placed.empty()) return placed;
  return names_shortened(parts, notes);
}

}  // namespace

void draw_drive_listing(Screen& s, DiskServices& disks, const std::vector<std::string>& notes) {
  std::vector<Listed> listed;
  for (char letter = 'A'; letter < 'A' + drive_count; ++letter)
    if (DriveInfo info = disks.drive_info(letter); info.kind != DriveKind::none) listed.push_back({letter, info});
  if (listed.empty() && notes.empty()) return;
  set_colours(s, ColourRole::screen);  // as the setup screen leaves them
  for (const Placed& p : layout(listed, notes)) write_at(s, p.row, p.col, p.text);
}

void draw_drive_listing(Screen& s, DiskServices& disks, std::string_view note) {
  draw_drive_listing(s, disks, note.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(note)});
}

std::string read_options_note(bool text_only, bool split) {
  if (!text_only && !split) return "";
  std::string note = "options";
  if (text_only) note += "  --text";
  if (split) note += "  --split";
  return note;
}

}  // namespace torvek
