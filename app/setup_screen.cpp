#include <string_view>

#include "app/settings.h"
#include "app/setup.h"

namespace torvek {

namespace {

// The brackets stay empty here: the dialog shows each value when it
// reaches that field.
constexpr PlacedText labels[] = {
    {2, 36, "(ver.1.3)"},
    {3, 15, "Recovers text from damaged disks and disk images."},
    {7, 16, "READ FROM;"},
    {9, 16, "Drive [ ]"},
    {7, 46, "WHAT TYPE OF READ?"},
    {9, 46, "Read All Data    [ ]"},
    {10, 46, "Read & Translate [ ]"},
    {15, 16, "TARGET DRIVE;"},
    {17, 16, "Drive [ ]"},
    {15, 46, "MAXIMUM FILE SIZE;"},
    {17, 46, "Kilobytes [   ]"},
};

constexpr int box_top = 21;  // where the lower box meets the outer frame
constexpr std::string_view joint_right_of_double = "\xC7";  // 199
constexpr std::string_view joint_left_of_double = "\xB6";   // 182

}  // namespace

void draw_setup_screen(Console& console) {
  Screen& s = console.screen();
  set_colours(s, ColourRole::screen);
  clear_screen(s);
  // The double frame goes on last so its sides replace the single frame's corners.
  frame(s, box_top, 1, screen_rows, screen_cols, FrameStyle::single_line, normal_attr);
  frame(s, 1, 1, screen_rows, screen_cols, FrameStyle::double_line, normal_attr);
  write_at(s, box_top, 1, joint_right_of_double);
  write_at(s, box_top, screen_cols, joint_left_of_double);
  set_colours(s, ColourRole::title);
  write_at(s, 1, 33, " TORVEKANDRIS! ");
  set_colours(s, ColourRole::screen);
  draw_texts(s, labels);
}

}  // namespace torvek
