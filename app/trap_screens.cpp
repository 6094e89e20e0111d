#include "app/trap_screens.h"

#include "app/settings.h"
#include "fields/numin.h"
#include "platform/console/failure.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace torvek {

namespace {

constexpr int double_line = 2;

constexpr const char* printer_text =
    "PRINTER ERROR. MAKE SURE PRINTER IS ON, PLUGGED INTO COMPUTER, AND HAS PAPER.";

std::string generic_line(int error_number) {
  return "ERROR " + print_form(static_cast<float>(error_number)) +
         "-  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.";
}

void draw_error_box(Screen& s, int error_number) {
  window_clear(s, 5, 1, 15, 80, 0, normal_attr);
  frame(s, 5, 1, 15, 80, double_line, normal_attr);
  int row = 7;
  for (const std::string& line : error_message(error_number)) write_at(s, row++, 3, line);
  write_at(s, 10, 3, "PRESS 'E' TO EXIT ");
  write_at(s, 11, 3, "  OR");
  write_at(s, 12, 3, "CORRECT CONDITION, PRESS 'C' TO CONTINUE.");
}

void draw_size_question(Screen& s) {
  set_colours(s, 7, 0);
  window_clear(s, 8, 10, 16, 70, 0, inverse_attr);
  frame(s, 8, 10, 16, 70, double_line, inverse_attr);
  show_cursor(s, true);
  write_at(s, 9, 12, "The structure of the READ disk is so CORRUPTED that the");
  write_at(s, 10, 28, "SIZE cannot be determined!");
  write_at(s, 12, 19, "Is the size of the READ disk specified in;");
  write_at(s, 14, 26, "K  Kilobytes    M  Megabytes");
  locate(s, 14, 27);
}

enum class Unit { kilobytes, megabytes, none };

// Waits for K, M or Esc; every other key beeps.
Unit ask_unit(Console& console) {
  for (;;) {
    const std::string k = key::upper(wait_for_key(console));
    if (key::is_char(k, key::esc)) return Unit::none;
    if (k == "K") return Unit::kilobytes;
    if (k == "M") return Unit::megabytes;
    beep(console.screen());
  }
}

// Runs the number field; nullopt when it was left with Esc.
std::optional<float> ask_amount(Console& console, Unit unit) {
  Screen& s = console.screen();
  window_clear(s, 12, 11, 15, 69, 0, inverse_attr);
  write_at(s, 14, 27, unit == Unit::kilobytes ? "How many Kilobytes?" : "How many Megabytes?");
  locate(s, 14, 49);
  float value = 0;
  int width = 3, decimals = 1, fg = normal_fg, bg = normal_bg, exit_key = exit_code::enter;
  NUMIN(console, value, width, decimals, fg, bg, exit_key);
  if (exit_key == exit_code::esc) return std::nullopt;
  return value;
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

void show_error_box(Console& console, int error_number) {
  draw_error_box(console.screen(), error_number);
  for (;;) {
    const std::string k = key::upper(wait_for_key(console));
    if (k == "E" || k == "C") return;
  }
}

std::optional<float> ask_disk_size(Console& console) {
  Screen& s = console.screen();
  for (;;) {
    draw_size_question(s);
    const Unit unit = ask_unit(console);
    if (unit == Unit::none) {
      set_colours(s, normal_fg, normal_bg);
      return std::nullopt;
    }
    const std::optional<float> amount = ask_amount(console, unit);
    if (!amount) continue;
    set_colours(s, normal_fg, normal_bg);
    return *amount * (unit == Unit::kilobytes ? 2.0f : 2000.0f);
  }
}

}  // namespace torvek
