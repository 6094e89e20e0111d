/*
 * Shows a boxed notice over the current screen, waits for a key and puts the screen back.
 */
#include "app/settings.h"
#include "app/setup_internal.h"

namespace torvek {

void floppy_warning_box(Console& console) {
  Screen& s = console.screen();
  // Saved before the clear, which would lose what lies under the box.
  save_whole_screen(s);
  window_clear(s, 8, 10, 16, 70, 0, normal_attr);
  frame(s, 8, 10, 16, 70, FrameStyle::double_line, normal_attr);
  write_at(s, 11, 18, "FLOPPY DISK USERS REMOVE THE PROGRAM DISK AND");
  write_at(s, 12, 22, "PLACE A FORMATTED DISK IN THE DRIVE.");
  write_at(s, 14, 15, "Close the drive door and press any key to continue.");
  wait_for_key(console);
  restore_whole_screen(s);
}

}  // namespace torvek
