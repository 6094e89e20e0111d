// Drawing the screen model on the terminal through curses: the cells that
// changed since the last flush, the cursor with its shape, the bells, and
// the notice of a terminal too small for the screen. The header needs no
// curses; the console owns the state.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/screen.h"
#include "platform/terminal/term_colours.h"

namespace torvek {

// The terminal's cursor-style sequences for the text field's two shapes and
// for the shape it had before the program started.
struct ShapeSequences {
  std::string block;
  std::string underline;
  std::string normal;
};

ShapeSequences shape_sequences_for(std::string_view term);

// What the terminal shows, so a flush sends only what changed.
struct ShownScreen {
  ColourDepth depth = ColourDepth::none;
  ShapeSequences shapes;
  CellGrid cells{};
  bool valid = false;  // cells holds what the terminal shows
  int visible = -1;    // cursor shown (1), hidden (0), not known (-1)
  int block = -1;      // block shape (1), underline (0), not known (-1)
  unsigned rung_beeps = 0;
};

// Rings the model's new beeps, draws the cells that changed and puts the
// cursor where the model has it.
void draw_screen(ShownScreen& shown, const Screen& screen);

// Rings the model's new beeps and says how big the terminal would have to
// be, in place of the screen.
void draw_too_small_notice(ShownScreen& shown, const Screen& screen);

// After a resize or a resume nothing on the terminal is known any more.
void forget_shown(ShownScreen& shown);

// Writes bytes to the terminal past curses, as the cursor shapes need.
void emit(std::string_view bytes);

}  // namespace torvek
