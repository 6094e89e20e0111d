#include "browser/sector_hex.h"

namespace torvek {

namespace {

constexpr int first_row = 7;
constexpr int help_row = 16;
// The rows are 72 cells wide; from column 5 they sit in the middle.
constexpr int first_col = 5;
// The offset, two blanks, 16 bytes of three cells with one more blank
// between the two halves, one blank: then the glyphs.
constexpr int glyph_col = first_col + 4 + 2 + hex_bytes_per_row * 3 + 1 + 1;
constexpr const char* other_parts_help = "Up/Down  Show the other bytes of the sector, 128 at a time.";

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex(std::string& out, unsigned value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex_digits[(value >> shift) & 15]);
}

}  // namespace

std::string hex_row_text(std::string_view bytes, int offset) {
  std::string out;
  append_hex(out, static_cast<unsigned>(offset), 4);
  out += "  ";
  for (int i = 0; i < hex_bytes_per_row; ++i) {
    if (i == hex_bytes_per_row / 2) out += ' ';
    if (i < static_cast<int>(bytes.size())) {
      append_hex(out, static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), 2);
      out += ' ';
    } else {
      out += "   ";
    }
  }
  out += ' ';
  return out;
}

int hex_parts(std::size_t size) {
  return static_cast<int>((size + hex_bytes_per_part - 1) / hex_bytes_per_part);
}

void draw_hex_part(Screen& s, std::string_view sector, int part, unsigned char attr) {
  const std::size_t start = static_cast<std::size_t>(part) * hex_bytes_per_part;
  for (int r = 0; r < hex_rows_per_part; ++r) {
    const std::size_t at = start + static_cast<std::size_t>(r) * hex_bytes_per_row;
    if (at >= sector.size()) break;
    const std::string_view bytes = sector.substr(at, hex_bytes_per_row);
    write_at(s, first_row + r, first_col, hex_row_text(bytes, static_cast<int>(at)));
    // Cell by cell, not through the print stream: bytes 7, 28 and 29 are
    // glyphs here, not a beep and cursor moves.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      s.at(first_row + r, glyph_col + static_cast<int>(i)) = Cell{static_cast<unsigned char>(bytes[i]), attr};
  }
  ++s.revision;  // cells written past the print stream are a change too
  write_at(s, help_row, first_col, other_parts_help);
}

}  // namespace torvek
