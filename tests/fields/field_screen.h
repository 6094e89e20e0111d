// Screen helpers shared by the entry-field tests.
#pragma once

#include <string>

#include "tests/support/test_console.h"

namespace torvek::testing {

inline constexpr unsigned char marker = '#';
inline constexpr unsigned char marker_attr = 0x1E;

// Fills a row with a marker so that anything drawn outside a field shows.
inline void mark_row(TestConsole& con, int row) {
  for (int c = 1; c <= screen_cols; ++c) con.screen().at(row, c) = Cell{marker, marker_attr};
}

// The raw characters of `length` cells, no code-page translation.
inline std::string cells_at(const TestConsole& con, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out += static_cast<char>(con.char_at(row, c));
  return out;
}

}  // namespace torvek::testing
