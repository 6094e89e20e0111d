// The hex view of the sector selection screen's text area: a part of the
// sector at a time, each row the offset of its first byte, 16 bytes in hex
// and the same bytes as code-page-437 glyphs, control bytes included.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/screen.h"

namespace torvek {

inline constexpr int hex_bytes_per_row = 16;
inline constexpr int hex_rows_per_part = 8;
inline constexpr int hex_bytes_per_part = hex_bytes_per_row * hex_rows_per_part;

// "0080  41 42 ... 48  49 ... 50  ", the glyphs not yet: the hex text of the
// row of `bytes` (at most 16) that starts at `offset`.
std::string hex_row_text(std::string_view bytes, int offset);

// Draws part `part` of `sector` (bytes part*128 on) on rows 7 to 14 and the
// line that tells how to see the other parts on row 16, in `attr`.
void draw_hex_part(Screen& s, std::string_view sector, int part, unsigned char attr);

// The parts a sector of `size` bytes has in the hex view.
int hex_parts(std::size_t size);

}  // namespace torvek
