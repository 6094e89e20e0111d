// Where the key echo program puts things, shared by the program and the
// test that reads its screen back.
#pragma once

#include <string>

namespace torvek::testing::key_echo {

inline constexpr int frame_top = 1;
inline constexpr int frame_bottom = 6;
inline constexpr unsigned char single_frame_attr = 0x1F;  // white on blue
inline constexpr unsigned char double_frame_attr = 0x4E;  // yellow on red

inline constexpr int glyph_top = 7;  // rows 7 to 10, 64 glyphs a row
inline constexpr int glyphs_per_row = 64;
inline constexpr int colour_top = 11;  // rows 11 and 12: attributes 0 to 127
inline constexpr unsigned char colour_sample_char = '#';
inline constexpr int blink_row = 13;
inline constexpr int blink_col = 1;
inline constexpr unsigned char blink_attr = 0x87;

inline constexpr int log_top = 14;
inline constexpr int log_bottom = 24;
inline constexpr int status_row = 25;
inline constexpr int status_cursor_col = 40;
inline constexpr int sleep_col = 14;
inline constexpr int time_col = 50;
inline constexpr int display_col = 70;

struct GlyphPlace {
  int row;
  int col;
};

inline GlyphPlace glyph_place(int ch) { return {glyph_top + ch / glyphs_per_row, 1 + ch % glyphs_per_row}; }
inline GlyphPlace colour_place(int attr) { return {colour_top + attr / 64, 1 + attr % 64}; }

// "0 59" for F1, "13" for Enter.
inline std::string key_bytes(const std::string& k) {
  std::string out;
  for (unsigned char c : k) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c);
  }
  return out;
}

inline std::string log_line(long n, const std::string& bytes) {
  return "KEY " + std::to_string(n) + ": " + bytes;
}

}  // namespace torvek::testing::key_echo
