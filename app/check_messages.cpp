/*
 * Shows the boxes that refuse a choice of drives, then puts the screen back. Each public function
 * takes its drive letters from the settings, asks the disk services about the refused one and has
 * two notes worded to the width its box allows. The notes go with a constant layout to
 * show_check_message, which does the drawing and waits for the key.
 */
#include "app/check_messages.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/check_notes.h"
#include "platform/console/screen.h"

namespace torvek {

namespace {

struct Rect {
  int top, left, bottom, right;
};

// Where a box's notes go: two rows it leaves blank, and the columns they
// may fill (centred there, or from the left edge like the box's texts).
struct NoteRows {
  int what_row, why_row;
  int left, right;
  bool centred;

  // Both edge columns count: 17 to 63 makes 47 cells.
  std::size_t cells() const { return static_cast<std::size_t>(right - left + 1); }
};

// Without a clear the box is drawn over what is there; text_count tells how many of the three text
// slots are filled.
struct CheckMessage {
  std::optional<Rect> clear;
  std::array<PlacedText, 3> texts;
  int text_count;
  Rect frame;
  NoteRows notes;
};

constexpr CheckMessage same_drive_message{
    Rect{10, 15, 15, 65},
    {{{12, 17, "TARGET drive and READ drive must be different!"}, {13, 28, "Press any key to restart."}}},
    2,
    Rect{10, 15, 15, 65},
    NoteRows{11, 14, 17, 63, true}};

// The cleared area reaches one row and one column beyond the frame on each side, and the notes
// take rows 11 and 15 around the three texts.
constexpr CheckMessage target_message{
    Rect{9, 11, 17, 69},
    {{{12, 31, "TARGET DRIVE ERROR!"},
      {13, 18, "Drive not valid, disk protected or door open."},
      {14, 28, "Press any key to continue."}}},
    3,
    Rect{10, 12, 16, 68},
    NoteRows{11, 15, 14, 66, true}};

// Drawn over the setup screen without a clear.
constexpr CheckMessage invalid_read_drive_message{
    std::nullopt,
    {{{12, 6, "Invalid READ Drive"}, {13, 6, "Press any key to continue"}}},
    2,
    Rect{10, 4, 15, 33},
    NoteRows{11, 14, 6, 32, false}};

// The sizes are made signed before the subtraction, so a text wider than the row gives a negative
// spare and starts at the left edge. In 47 cells a text of 40 leaves 7 and starts 3 cells in, at
// column 20.
void write_note(Screen& s, const NoteRows& rows, int row, const std::string& text) {
  const int spare = static_cast<int>(rows.cells()) - static_cast<int>(text.size());
  write_at(s, row, rows.left + (rows.centred && spare > 0 ? spare / 2 : 0), text);
}

// Beep, clear, texts, notes, frame, a key, and the setup screen back as it was.
void show_check_message(Console& console, const CheckMessage& message, const CheckNotes& notes) {
  Screen& s = console.screen();
  beep(s);
  // The clear has to come before the texts and the frame, which it would wipe.
  if (message.clear) {
    const Rect& r = *message.clear;
    window_clear(s, r.top, r.left, r.bottom, r.right, 0, normal_attr);
  }
  set_colours(s, ColourRole::screen);
  draw_texts(s, std::span(message.texts).first(static_cast<std::size_t>(message.text_count)));
  write_note(s, message.notes, message.notes.what_row, notes.what);
  write_note(s, message.notes, message.notes.why_row, notes.why);
  const Rect& f = message.frame;
  frame(s, f.top, f.left, f.bottom, f.right, FrameStyle::double_line, normal_attr);
  wait_for_key(console);
  restore_whole_screen(s);
}

// A drive that is not set shows as '?', where drive[0] would give a NUL.
char letter_of(const std::string& drive) { return drive.empty() ? '?' : drive[0]; }

}  // namespace

void show_same_drive_message(Console& console, DiskServices& disks, const Settings& settings) {
  const char read = letter_of(settings.read_drive), target = letter_of(settings.target_drive);
  show_check_message(console, same_drive_message,
                     same_drive_notes(read, target, disks.drive_info(target), same_drive_message.notes.cells()));
}

void show_target_message(Console& console, DiskServices& disks, const Settings& settings) {
  const char target = letter_of(settings.target_drive);
  show_check_message(console, target_message,
                     target_notes(target, disks.drive_info(target), disks.write_refusal(target),
                                  target_message.notes.cells()));
}

void show_invalid_read_drive_message(Console& console, DiskServices& disks, const Settings& settings) {
  const char read = letter_of(settings.read_drive);
  show_check_message(console, invalid_read_drive_message,
                     read_drive_notes(read, disks.drive_info(read), invalid_read_drive_message.notes.cells()));
}

}  // namespace torvek
