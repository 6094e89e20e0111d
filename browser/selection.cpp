#include "browser/selection.h"

#include <algorithm>

#include "browser/goto_search.h"
#include "browser/sector_hex.h"
#include "browser/sector_view.h"
#include "platform/console/keys.h"
#include "platform/disk/disks.h"

namespace torvek {

namespace {

constexpr int mark_col = 27;
constexpr int begin_row = 18;
constexpr int end_row = 19;

constexpr PlacedText labels[] = {
    {18, 3, "BEGIN READING AT SECTOR"},
    {19, 3, "END READING AT SECTOR"},
    {18, 48, "SECTOR CURRENTLY ON SCREEN"},
    {21, 3, "F1  Marks the sector to BEGIN reading."},
    {22, 3, "F3  Marks the sector to END reading."},
    {23, 3, "F5  Display sector# ?"},
    {24, 3, "F7  Searches for a sector by word or phrase."},
    {21, 48, "F9    BEGIN READING DISK."},
    {22, 48, "PgUp  Displays previous sector."},
    {23, 48, "PgDn  Displays next sector."},
    {24, 48, "Esc   Returns to setup screen."},
};

// The way back from the hex view, on row 20. The text view is the screen
// as it has always been drawn, so there the row stays blank: the blanks
// are as long as the text they cover.
constexpr int view_key_row = 20;
constexpr int view_key_col = 3;
constexpr const char* to_text_text = "F8  Shows the sector as TEXT.";
constexpr const char* no_view_key = "                             ";

void write_view_key(Screen& s, bool hex) {
  write_at(s, view_key_row, view_key_col, hex ? to_text_text : no_view_key);
}

// Rows 2 and 3 are left alone: they still show the setup screen's version
// line and notice.
void draw_screen(Screen& s, SectorBound begin, SectorBound end) {
  window_clear(s, 4, 1, screen_rows, screen_cols, 0, normal_attr);
  frame(s, 1, 1, 4, screen_cols, FrameStyle::double_line, normal_attr);
  frame(s, 17, 1, screen_rows, screen_cols, FrameStyle::double_line, normal_attr);
  set_colours(s, ColourRole::title);
  write_at(s, 1, 33, " TORVEKANDRIS! ");
  set_colours(s, ColourRole::screen);
  draw_texts(s, labels);
  locate(s, begin_row, mark_col);
  print_sector(s, begin);
  locate(s, end_row, mark_col);
  print_sector(s, end);
}

void write_mark(SectorView& view, int row, SectorBound& mark) {
  Screen& s = view.console.screen();
  mark = SectorBound{static_cast<std::uint64_t>(view.current), 0};
  locate(s, row, mark_col);
  print_blanks(s, view.number_cells);
  locate(s, row, mark_col);
  print_sector(s, mark);
  rewrite_current_number(view);
}

void switch_view(SectorView& view) {
  view.hex = !view.hex;
  write_view_key(view.console.screen(), view.hex);
  show_sector(view, view.current);
}

// Up and Down move through the sector in the hex view; past its first or
// last part they beep and show the part again, as paging past a bound does.
void move_hex_part(SectorView& view, int step) {
  if (!view.hex) return;
  const int part = view.hex_part + step;
  if (part < 0 || part >= hex_parts(sector_size)) {
    beep(view.console.screen());
  } else {
    view.hex_part = part;
  }
  show_sector(view, view.current);
}

enum class Leave { stay, esc, read };

Leave act_on_key(SectorView& view, const std::string& k, SectorBound& begin, SectorBound& end) {
  Screen& s = view.console.screen();
  if (key::is_char(k, key::esc)) return Leave::esc;
  if (k.size() == 1) {
    beep(s);
    return Leave::stay;
  }
  if (!key::is_extended(k)) return Leave::stay;
  std::int64_t target = view.current;
  switch (static_cast<unsigned char>(k[1])) {
    case key::page_up:
      show_sector(view, view.current - 1, HexEntry::last_part);
      break;
    case key::page_down:
      show_sector(view, view.current + 1);
      break;
    case key::f1:
      write_mark(view, begin_row, begin);
      break;
    case key::f3:
      write_mark(view, end_row, end);
      break;
    case key::f5:
      goto_sector_prompt(view.console, target, view.upper);
      show_sector(view, target);
      break;
    case key::f7:
      phrase_search(view.console, view.device, target, view.upper);
      show_sector(view, target);
      break;
    case key::f8:
      switch_view(view);
      break;
    case key::up:
      move_hex_part(view, -1);
      break;
    case key::down:
      move_hex_part(view, 1);
      break;
    case key::f9:
      return Leave::read;
    default:
      break;
  }
  return Leave::stay;
}

}  // namespace

SelectionEnd select_sectors(Console& console, SectorDevice& device, SectorBound& begin, SectorBound& end,
                            bool translate, SectorOwnerLine* owners) {
  // The end may carry a fraction; its whole sector is the bound. A number
  // no wider than the end's is ever shown, and 8 cells wipe the diskettes'.
  const int number_cells = std::max(8, static_cast<int>(print_form_of(end).size()));
  SectorView view{.console = console,
                  .device = device,
                  .translate = translate,
                  .lower = static_cast<std::int64_t>(begin.whole),
                  .upper = static_cast<std::int64_t>(end.whole),
                  .current = 0,
                  .number_cells = number_cells,
                  .buffer = {},
                  .owners = owners};
  Screen& s = console.screen();
  save_whole_screen(s);
  draw_screen(s, begin, end);
  show_sector(view, 0);
  Leave leave = Leave::stay;
  while (leave == Leave::stay) {
    const std::string k = console.poll_key();
    if (!k.empty()) leave = act_on_key(view, k, begin, end);
  }
  restore_whole_screen(s);
  return leave == Leave::esc ? SelectionEnd::esc : SelectionEnd::read;
}

}  // namespace torvek
