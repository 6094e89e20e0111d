// The rescue's full screen in the program's 80x25 style: the frame and
// title, the source, image and map, a picture of the disk, the phase and
// the figures, and the keys that stop it.
#pragma once

#include <string_view>

#include "platform/console/screen.h"
#include "rescue/rescue_progress.h"

namespace torvek {

struct RescueNames {
  std::string_view source, image, mapfile;
};

inline constexpr int picture_rows = 12;
inline constexpr int picture_cols = 64;

// Everything that does not change while the rescue runs.
void draw_rescue_frame(Screen& s, const RescueNames& names);
// The picture and the figures, redrawn as the rescue goes.
void show_rescue_progress(Screen& s, const RescueProgress& p);
// The last word: the summary and how the rescue ended, in place of the
// keys; with `held`, the keys that leave the screen after it.
void show_rescue_end(Screen& s, std::string_view summary, std::string_view ending, bool held = false);

}  // namespace torvek
