// Whether a sector looks like a piece of a document, and where a document's
// last sector ends: the two questions that keep only text and give each
// document a file of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvek {

// True when the bytes of `sector` (512, or fewer for a short last sector)
// read as text, with or without a tail of NUL padding: printable ASCII with
// the control bytes that real text carries (tab, line ends, form feed,
// backspace, escape, the end-of-file mark), UTF-8, code-page-437 letters
// and box drawing, and word-processor text with bit 7 set on letters and
// a few of its print controls. Asked of the sector as read, before bit 7
// is cleared, so the answer is the same in both modes.
bool looks_like_text(std::string_view sector);

// For a sector that ends in NUL padding, the slack that follows the end of
// a file: how many bytes come before the padding. nullopt for a sector that
// does not end in NUL or that has NULs before its last non-NUL byte (binary
// data ending in a zero byte is no file's end, and cutting it would lose
// bytes), and for a sector of NULs only.
std::optional<std::size_t> bytes_before_padding(std::string_view sector);

}  // namespace torvek
