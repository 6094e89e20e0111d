#include "browser/sector_view.h"

#include "browser/sector_hex.h"
#include "platform/console/sector_number.h"
#include "platform/disk/disks.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int text_top = 7;
constexpr int text_bottom = 16;
constexpr int number_row = 19;
constexpr int number_col = 56;
// Under the hex view's bytes, the row its drawing leaves blank, as wide
// as its rows.
constexpr int owner_row = 15;
constexpr int owner_col = 5;
constexpr int owner_cells = 72;

// Control bytes take no cell, so line breaks and tabs vanish and the text
// runs on; this also keeps the print stream's own control codes (beep,
// cursor moves) out of what is written.
std::string printable_bytes(const std::string& buffer) {
  std::string out;
  out.reserve(buffer.size());
  for (char c : buffer)
    if (static_cast<unsigned char>(c) >= 32) out.push_back(c);
  return out;
}

}  // namespace

void rewrite_current_number(SectorView& view) {
  Screen& s = view.console.screen();
  locate(s, number_row, number_col);
  show_cursor(s, true);
  print_sector(s, view.current);
}

void show_sector(SectorView& view, std::int64_t candidate, HexEntry entry) {
  Screen& s = view.console.screen();
  window_clear(s, text_top, 1, text_bottom, screen_cols, 0, normal_attr);
  locate(s, text_top, 1);
  if (candidate < view.lower || candidate > view.upper) {
    beep(s);
    candidate = view.current;
  }
  if (candidate != view.current)
    view.hex_part = view.hex && entry == HexEntry::last_part ? hex_parts(sector_size) - 1 : 0;
  view.current = candidate;
  fill_unread(view.buffer);
  // What a read does not give keeps the fill: a sector that cannot be
  // read, or that the rescue map does not mark finished, shows as such.
  view.device.read(static_cast<std::uint64_t>(view.current), 1, view.buffer.data());
  if (view.translate) strip_bit7(view.buffer);
  if (view.hex) {
    draw_hex_part(s, std::string_view(view.buffer).substr(0, sector_size), view.hex_part, normal_attr);
    if (view.owners) {
      write_at(s, owner_row, owner_col,
               view.owners->text(static_cast<std::uint64_t>(view.current), static_cast<std::size_t>(owner_cells)));
    }
  } else {
    // One text from column 1: the print stream wraps it row after row, and
    // 512 cells at most end on row 13.
    print_text(s, printable_bytes(view.buffer));
  }
  locate(s, number_row, number_col);
  print_blanks(s, view.number_cells);
  rewrite_current_number(view);
}

}  // namespace torvek
