// How a PC text attribute is shown with curses colours. Pure arithmetic,
// kept apart from the terminal so the pair layout can be checked.
#pragma once

namespace torvek {

enum class ColourDepth {
  none,     // no colours: reverse video stands in for a light background
  eight,    // 8 colours; bright foregrounds by bold
  sixteen,  // colours 8 to 15 for the bright foregrounds
};

ColourDepth choose_colour_depth(bool has_colours, int colours, int colour_pairs);

// The NO_COLOR convention of terminal programs: any value but an empty one
// (or none at all) asks for a screen without colours.
bool colours_refused(const char* no_color_value);

// The PC orders its colours blue-green-red, curses red-green-blue: bits 0
// and 2 trade places; bit 3 (bright) stays.
int curses_colour(int pc_colour);

struct CellLook {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

CellLook cell_look(unsigned char attr, ColourDepth depth);

// The pairs the look uses: 1 to pair_limit - 1 are to be initialised
// (pair 0 is the terminal's own light grey on black).
int pair_limit(ColourDepth depth);

struct PairColours {
  int fg = 7;
  int bg = 0;
};

// The curses colours of a pair that cell_look hands out.
PairColours pair_colours(int pair, ColourDepth depth);

}  // namespace torvek
