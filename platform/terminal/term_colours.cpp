/*
 * Turns a PC attribute byte into a pair number with bold, blink and reverse flags, and a pair
 * number back into its two curses colours. For each colour depth, cell_look and pair_colours hold
 * two halves of one layout, so a change to the pair formula in one needs the same change in the
 * other. pair_limit belongs to that layout too, and choose_colour_depth tests the terminal against
 * it.
 */
#include "platform/terminal/term_colours.h"

namespace torvek {

namespace {

constexpr int blink_bit = 0x80;
constexpr int bright_bit = 8;

int fg_of(unsigned char attr) { return attr & 15; }
// Three bits only, since bit 7 of the attribute is blink: backgrounds run from 0 to 7.
int bg_of(unsigned char attr) { return (attr >> 4) & 7; }

}  // namespace

ColourDepth choose_colour_depth(bool has_colours, int colours, int colour_pairs) {
  if (!has_colours || colours < 8 || colour_pairs < pair_limit(ColourDepth::eight))
    return ColourDepth::none;
  // 16 colours with only 64 pairs still gives `eight`.
  if (colours >= 16 && colour_pairs >= pair_limit(ColourDepth::sixteen)) return ColourDepth::sixteen;
  return ColourDepth::eight;
}

bool colours_refused(const char* no_color_value) {
  return no_color_value != nullptr && no_color_value[0] != '\0';
}

int curses_colour(int pc_colour) {
  const int c = pc_colour & 15;
  // PC 14 (1110) keeps bits 3 and 1, and its bit 2 moves to bit 0: 1011, curses 11.
  return (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
}

int pair_limit(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::none:
      return 1;
    case ColourDepth::eight:
      return 64;
    case ColourDepth::sixteen:
      return 1 + 8 * 16;
  }
  return 1;
}

CellLook cell_look(unsigned char attr, ColourDepth depth) {
  CellLook look;
  look.blink = (attr & blink_bit) != 0;
  const int fg = fg_of(attr);
  const int bg = bg_of(attr);
  switch (depth) {
    case ColourDepth::none:
      look.bold = (fg & bright_bit) != 0;
      look.reverse = bg != 0;
      break;
    case ColourDepth::eight:
      // Light grey on black lands on pair 0, and all 64 fit in 64 pairs.
      look.pair = bg * 8 + (7 - (fg & 7));
      look.bold = (fg & bright_bit) != 0;
      break;
    case ColourDepth::sixteen:
      // Attribute 0x1E has background 1 and foreground 14, so pair 1 + 16 + 14 = 31; pair_colours
      // takes the 1 off again and splits 30 into 14 and 1.
      look.pair = 1 + bg * 16 + fg;
      break;
  }
  return look;
}

PairColours pair_colours(int pair, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::none:
      break;
    case ColourDepth::eight:
      return {curses_colour(7 - pair % 8), curses_colour(pair / 8)};
    case ColourDepth::sixteen:
      return {curses_colour((pair - 1) % 16), curses_colour((pair - 1) / 16)};
  }
  return {};
}

}  // namespace torvek
