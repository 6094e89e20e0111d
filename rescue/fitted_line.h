// A line of figures made to fit a terminal's width: each field has a few
// forms, longest first, and a rank that says how long it stays. Every
// field is shortened before any is dropped; a field that must go is the
// lowest ranked, and the rest then take back what room they can.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torvek {

struct LineField {
  std::vector<std::string> forms;  // longest first; an empty list is no field
  int rank = 0;                    // the lowest goes first; equal ranks go in their order
};

// The fields in their order, joined by two blanks, in at most `width`
// characters; the first form of every field where it all fits.
std::string fitted_line(const std::vector<LineField>& fields, std::size_t width);

}  // namespace torvek
