/*
 * Draws the two boxes of the error trap and reads the keys that answer them. The error box turns
 * an error number into one or two lines of text and waits there for E or C. The size dialog is a
 * loop: a unit question, then a number field unless the whole drive is taken, then a bound on the
 * sectors to read, capped by the drive's own count where that is known. Esc in the number field
 * goes back to the unit question, and Esc there leaves without a size.
 */
#include "app/trap_screens.h"

#include <algorithm>
#include <cmath>

#include "app/settings.h"
#include "fields/numin.h"
#include "platform/base/failure.h"
#include "platform/console/host_text.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace torvek {

namespace {

// The last row inside the frame, whose bottom edge is on row 15, so there is room for one line
// only.
constexpr int reason_row = 14;
constexpr int box_text_col = 3;
constexpr int box_text_cells = 76;  // columns 3 to 78, inside the frame

// The size field: 1440 kilobytes and 1.44 megabytes both fit, and so do
// the megabytes of any disk up to 9 TB.
constexpr NumberField size_field{.width = 7, .decimals = 2};
constexpr int hundredths = 100;
constexpr int whole_drive_row = 15;
constexpr int whole_drive_col = 26;  // under "K  Kilobytes"
constexpr int dialog_inner_right = 69;

constexpr const char* printer_text =
    "PRINTER ERROR. MAKE SURE PRINTER IS ON, PLUGGED INTO COMPUTER, AND HAS PAPER.";

std::string generic_line(int error_number) {
  return "ERROR " + print_form_of(std::int64_t{error_number}) +
         "-  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.";
}

void draw_error_box(Screen& s, int error_number, std::string_view host_reason) {
  window_clear(s, 5, 1, 15, 80, 0, normal_attr);
  frame(s, 5, 1, 15, 80, FrameStyle::double_line, normal_attr);
  int row = 7;
  // Rows 7 to 9 are free above the prompt on row 10, so a message can have at most three lines; a
  // fourth would be overwritten.
  for (const std::string& line : error_message(error_number)) write_at(s, row++, 3, line);
  write_at(s, 10, 3, "PRESS 'E' TO EXIT ");
  write_at(s, 11, 3, "  OR");
  write_at(s, 12, 3, "CORRECT CONDITION, PRESS 'C' TO CONTINUE.");
  if (!host_reason.empty()) write_at(s, reason_row, box_text_col, host_text(host_reason, box_text_cells));
}

std::string whole_drive_line(std::uint64_t sectors) {
  return "Enter  the whole drive, " + std::to_string(sectors) + " sectors";
}

void draw_size_question(Screen& s, std::optional<std::uint64_t> sectors) {
  set_colours(s, ColourRole::notice);
  window_clear(s, 8, 10, 16, 70, 0, attr_of(ColourRole::notice));
  frame(s, 8, 10, 16, 70, FrameStyle::double_line, attr_of(ColourRole::notice));
  show_cursor(s, true);
  write_at(s, 9, 12, "The structure of the READ disk is so CORRUPTED that the");
  write_at(s, 10, 28, "SIZE cannot be determined!");
  write_at(s, 12, 19, "Is the size of the READ disk specified in;");
  write_at(s, 14, 26, "K  Kilobytes    M  Megabytes");
  if (sectors) {
    const std::string line = whole_drive_line(*sectors);
    // Moves left of column 26 when the line would run past column 69. The text is 32 characters
    // plus the digits: 12 digits fit from column 26 to 69 exactly, 13 start at column 25.
    const int col = std::min(whole_drive_col, dialog_inner_right + 1 - static_cast<int>(line.size()));
    write_at(s, whole_drive_row, col, line);
  }
  locate(s, 14, 27);
}

// none stands for Esc; whole_drive comes back only when ask_unit was told to offer it.
enum class Unit { kilobytes, megabytes, whole_drive, none };

// Waits for K, M, Esc, or Enter where the whole drive is offered; every
// other key beeps.
Unit ask_unit(Console& console, bool whole_drive_offered) {
  for (;;) {
    const std::string k = key::upper(wait_for_key(console));
    if (key::is_char(k, key::esc)) return Unit::none;
    if (k == "K") return Unit::kilobytes;
    if (k == "M") return Unit::megabytes;
    if (whole_drive_offered && key::is_char(k, key::enter)) return Unit::whole_drive;
    beep(console.screen());
  }
}

// Runs the number field; nullopt when it was left with Esc. A negative
// size names no sectors at all: it beeps and is asked for again.
std::optional<SectorBound> ask_amount(Console& console, Unit unit) {
  Screen& s = console.screen();
  // Clears only the lower rows, so the frame and the explanation above stay. The unit question is
  // gone afterwards and has to be drawn again after Esc.
  window_clear(s, 12, 11, 15, 69, 0, attr_of(ColourRole::notice));
  write_at(s, 14, 27, unit == Unit::kilobytes ? "How many Kilobytes?" : "How many Megabytes?");
  for (;;) {
    locate(s, 14, 49);
    const NumberEntry entry = enter_number(console, size_field, 0);
    if (entry.exit_key == exit_code::esc) return std::nullopt;
    const std::optional<SectorBound> last = last_sector_for_size(entry.value, unit == Unit::megabytes);
    if (last) return last;
    beep(s);
  }
}

}  // namespace

std::vector<std::string> error_message(int error_number) {
  switch (error_number) {
    case err::out_of_memory:
      return {"COMPUTER DOES NOT HAVE ENOUGH MEMORY TO RUN THIS PROGRAM."};
    case err::division_by_zero:
      return {"THIS ROUTINE REQUIRES MATHEMATICAL DIVISION. DO NOT ENTER ZERO."};
    case err::type_mismatch:
      return {"THIS ROUTINE REQUIRES NUMBERS AND YOU HAVE ENTERED LETTERS OR CHARACTERS."};
    case err::device_timeout:
    case err::device_fault:
    case err::out_of_paper:
      return {printer_text};
    case err::file_not_found:
      return {"THE FILE REQUESTED IS NOT ON THIS DISK."};
    case err::disk_full:
      return {"THIS DISK IS FULL. INSERT NEW DISK OR REMOVE UNUSED FILES."};
    case err::device_unavailable:
      return {"THE DEVICE REQUESTED IS NOT AVAILABLE."};
    case err::permission_denied:
      return {"THIS DISK HAS A WRITE PROTECT TAB INSTALLED.", "PLEASE REMOVE OR USE DIFFERENT DISK."};
    case err::disk_not_ready:
      return {"THERE IS NO DISK IN THE DRIVE OR THE LATCH IS NOT CLOSED."};
    default:
      return {generic_line(error_number)};
  }
}

// The caller is not told which of the two keys ended the wait. Other keys are dropped without a
// beep.
void show_error_box(Console& console, int error_number, std::string_view host_reason) {
  draw_error_box(console.screen(), error_number, host_reason);
  for (;;) {
    const std::string k = key::upper(wait_for_key(console));
    if (k == "E" || k == "C") return;
  }
}

void clear_read_prompt(Screen& s) {
  constexpr int prompt_row = 23;
  window_clear(s, prompt_row, 2, prompt_row, 79, 0, normal_attr);
}

std::optional<SectorBound> last_sector_for_size(double amount, bool megabytes) {
  if (!(amount >= 0)) return std::nullopt;
  // In hundredths of a sector: a kilobyte is 2 sectors, a megabyte 2000.
  const auto typed = static_cast<std::uint64_t>(std::llround(amount * hundredths));
  const std::uint64_t sector_hundredths = typed * (megabytes ? 2000 : 2);
  return SectorBound{sector_hundredths / hundredths, static_cast<unsigned>(sector_hundredths % hundredths)};
}

std::optional<SectorBound> ask_disk_size(Console& console, std::optional<std::uint64_t> sectors) {
  Screen& s = console.screen();
  // A count of 0 is handled like an unknown one, which also keeps *sectors - 1 below from wrapping
  // round to a huge unsigned number.
  const bool whole_drive_offered = sectors && *sectors > 0;
  for (;;) {
    draw_size_question(s, whole_drive_offered ? sectors : std::nullopt);
    const Unit unit = ask_unit(console, whole_drive_offered);
    if (unit == Unit::none) {
      // The question was drawn in the notice colours, so both ways out have to set the normal pair
      // again.
      set_colours(s, ColourRole::screen);
      return std::nullopt;
    }
    std::optional<SectorBound> last;
    if (unit == Unit::whole_drive)
      last = SectorBound{*sectors - 1, 0};
    else
      last = ask_amount(console, unit);
    if (!last) continue;
    // A size typed larger than the drive the host knows would read sectors
    // that are not there, each one "unreadable".
    if (whole_drive_offered && last->whole > *sectors - 1) last = SectorBound{*sectors - 1, 0};
    set_colours(s, ColourRole::screen);
    return last;
  }
}

}  // namespace torvek
