// Texts that come from the host (paths, its reasons for a failure) as the
// screens show them: in the screen's character set, kept to a width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvek {

// The CP437 form of a UTF-8 text: each character that has a CP437 glyph
// becomes it; a control character, one without a glyph, and a byte that
// is not UTF-8 become '?'.
std::string cp437_of_utf8(std::string_view utf8);

// A text longer than `cells` keeps its start and its end with "..." in
// between ("/home/ann/salv...ge/out"): both ends of a path say most.
std::string shortened_in_middle(std::string_view text, std::size_t cells);

// Both: a host text ready to be written into `cells` cells.
std::string host_text(std::string_view utf8, std::size_t cells);

}  // namespace torvek
