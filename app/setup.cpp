/*
 * Runs the setup dialog as a state machine: each stage handles one field or the menu and returns
 * the stage to run next, until done. The stages share a Dialog that refers to the caller's
 * settings, so an accepted answer is stored at once and stays when the user steps back or quits.
 * Stepping back leads to an earlier stage, or out of the dialog from the first one. The menu or
 * quit sets the choice that is returned.
 */
#include "app/setup.h"

#include <string_view>

#include "app/setup_internal.h"
#include "fields/numin.h"
#include "platform/console/keys.h"

namespace torvek {

namespace {

enum class Stage { read_drive, read_all, translate, target, size, menu, done };

struct Position {
  int row;
  int col;
};

constexpr Position read_drive_cell{9, 23};
constexpr Position read_all_cell{9, 64};
constexpr Position translate_cell{10, 64};
constexpr Position target_cell{17, 23};
constexpr Position size_field{17, 57};
constexpr Position menu_cursor{message_row, 4};

constexpr std::string_view read_drive_message =
    "    Press the letter of the drive with the disk to be READ.   Esc to quit.  ";
constexpr std::string_view target_message =
    "                  Press the letter of the drive to WRITE TO.                 ";
constexpr std::string_view size_message =
    "  Type a number less than the maximum file size your text editor will handle.";

constexpr int smallest_size = 1;
constexpr int largest_size = 360;

// What every stage works on, and how the dialog ended.
struct Dialog {
  Console& console;
  DiskServices& disks;
  Settings& settings;
  SetupChoice choice = SetupChoice::read_entire_disk;
};

void put_cursor(Screen& s, Position p) { locate(s, p.row, p.col); }

// Leaves the dialog from the first field or from the menu; answers already stored in the settings
// are not undone.
Stage quit(Dialog& d) {
  d.disks.close_output();
  clear_screen(d.console.screen());
  d.choice = SetupChoice::quit;
  return Stage::done;
}

Stage read_drive_stage(Dialog& d) {
  Screen& s = d.console.screen();
  window_clear(s, message_row, 2, message_row, 79, 0, normal_attr);
  write_at(s, message_row, 2, read_drive_message);
  set_cursor(s, {.row = read_drive_cell.row, .col = read_drive_cell.col, .visible = 1});
  // The field edits a copy, so quitting from it leaves the stored letter as it was.
  std::string letter = d.settings.read_drive;
  if (drive_letter_field(d.console, letter) == 1) return quit(d);
  d.settings.read_drive = letter;
  return Stage::read_all;
}

Stage read_all_stage(Dialog& d) {
  Screen& s = d.console.screen();
  put_cursor(s, read_all_cell);
  std::string mark = d.settings.read_all_mark;
  if (option_toggle(d.console, mark) == 1) return Stage::read_drive;
  d.settings.read_all_mark = mark;
  // Marking this cell rules out translating: the other mark is cleared in the settings and on the
  // screen here, because its own stage is skipped.
  if (mark != "X") return Stage::translate;
  d.settings.translate_mark = " ";
  write_at(s, translate_cell.row, translate_cell.col, " ");
  return Stage::target;
}

Stage translate_stage(Dialog& d) {
  Screen& s = d.console.screen();
  put_cursor(s, translate_cell);
  std::string mark = d.settings.translate_mark;
  if (option_toggle(d.console, mark) == 1) return Stage::read_all;
  d.settings.translate_mark = mark;
  // Leave with exactly one type of read chosen.
  if (d.settings.read_all_mark == " " && mark == " ") {
    d.settings.read_all_mark = "X";
    write_at(s, read_all_cell.row, read_all_cell.col, "X");
  }
  // Both marks can be set here when the user steps back from the target after choosing to read
  // all, since that path enters this stage directly. The newer choice wins.
  if (mark == "X") {
    d.settings.read_all_mark = " ";
    write_at(s, read_all_cell.row, read_all_cell.col, " ");
  }
  return Stage::target;
}

Stage target_stage(Dialog& d) {
  Screen& s = d.console.screen();
  write_at(s, message_row, 2, target_message);
  put_cursor(s, target_cell);
  // Every pass offers the current drive again, not the earlier choice.
  d.settings.target_drive = std::string(1, static_cast<char>(d.disks.current_drive()));
  std::string letter = d.settings.target_drive;
  if (drive_letter_field(d.console, letter) == 1) return Stage::translate;
  d.settings.target_drive = letter;
  return Stage::size;
}

// A target below C is a diskette drive on the machine the screens were
// made for; here only a drive that takes diskettes gets the warning.
bool is_floppy(DiskServices& disks, const std::string& letter) {
  // The empty test must come before letter[0] is used. 'A' and 'B' go on to the drive query, while
  // 'C' and above end at the comparison.
  return !letter.empty() && static_cast<unsigned char>(letter[0]) < 'C' && disks.diskette_drive(letter[0]);
}

Stage size_stage(Dialog& d) {
  Screen& s = d.console.screen();
  write_at(s, message_row, 2, size_message);
  put_cursor(s, size_field);
  float value = static_cast<float>(d.settings.max_kilobytes);
  int width = 3;
  int decimals = 0;
  int field_fg = normal_bg;  // swapped, so the field shows in the screen's own colours
  int field_bg = normal_fg;
  int exit_key = exit_code::enter;
  NUMIN(d.console, value, width, decimals, field_fg, field_bg, exit_key);
  // Cursor and colours are set again before any return, so the next stage does not depend on how
  // the field left them.
  show_cursor(s, true);
  set_colours(s, ColourRole::screen);
  // Tested before the range, so the user can step back even with a number that would be refused.
  if (exit_key == exit_code::esc) return Stage::target;
  // Both bounds are accepted: 1 and 360 pass, 0 and 361 beep. A refused number is not stored, so
  // the stage starts again from the last accepted one.
  if (value < smallest_size || value > largest_size) {
    beep(s);
    return Stage::size;
  }
  d.settings.max_kilobytes = static_cast<int>(value);
  // The warning does not change the path: the menu follows either way.
  if (is_floppy(d.disks, d.settings.target_drive)) floppy_warning_box(d.console);
  return Stage::menu;
}

void draw_menu_line(Screen& s) {
  // Blanks columns 2 to 79 first, since the menu items leave gaps where the previous message would
  // show through.
  write_at(s, message_row, 2, std::string(78, ' '));
  write_at(s, message_row, 3, "F2 - READ ENTIRE DISK");
  write_at(s, message_row, 29, "F4 - SELECT SECTORS");
  write_at(s, message_row, 66, "Esc - BACK UP");
  write_at(s, message_row, 53, "F6 - QUIT");
}

Stage menu_stage(Dialog& d) {
  Screen& s = d.console.screen();
  draw_menu_line(s);
  for (;;) {
    set_cursor(s, {.row = menu_cursor.row, .col = menu_cursor.col, .visible = 1});
    const std::string k = d.console.poll_key();
    // An empty string means no key was waiting, so the loop polls again.
    if (k.empty()) continue;
    if (key::is_char(k, key::esc)) return Stage::size;
    // Esc has to be tested before this, or it would beep like other single characters. Longer key
    // strings that match none of the tests below are ignored without a beep.
    if (k.size() == 1) {
      beep(s);
      continue;
    }
    if (key::is_extended(k, key::f6)) return quit(d);
    if (key::is_extended(k, key::f4)) {
      d.choice = SetupChoice::select_sectors;
      return Stage::done;
    }
    if (key::is_extended(k, key::f2)) {
      d.choice = SetupChoice::read_entire_disk;
      return Stage::done;
    }
  }
}

Stage run_stage(Stage stage, Dialog& d) {
  switch (stage) {
    case Stage::read_drive: return read_drive_stage(d);
    case Stage::read_all: return read_all_stage(d);
    case Stage::translate: return translate_stage(d);
    case Stage::target: return target_stage(d);
    case Stage::size: return size_stage(d);
    case Stage::menu: return menu_stage(d);
    // The dialog's loop ends before passing this value; the case keeps the switch complete.
    case Stage::done: break;
  }
  return Stage::done;
}

}  // namespace

// Reading all outranks translating. With neither marked, as before the first pass when both marks
// are empty, the caller's earlier answer stands.
bool translate_chosen(const Settings& settings, bool before) {
  if (settings.read_all_mark == "X") return false;
  if (settings.translate_mark == "X") return true;
  return before;
}

// Each call starts at the first field with the stored settings offered again, except the target
// drive, which its stage resets to the current drive.
SetupChoice setup_dialog(Console& console, DiskServices& disks, Settings& settings) {
  Dialog d{console, disks, settings};
  Stage stage = Stage::read_drive;
  while (stage != Stage::done) stage = run_stage(stage, d);
  return d.choice;
}

}  // namespace torvek
