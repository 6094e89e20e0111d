// Whether a sector looks like a piece of a document, and where a document's
// last sector ends: the two questions that keep only text and give each
// document a file of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvek {

// What one pass over a sector finds, before any rule is applied to it.
struct TextProfile {
  std::size_t body = 0;          // bytes before the tail of NUL padding
  bool binary = false;           // a NUL before that tail, or a DEL
  std::size_t controls = 0;      // print controls and byte 255
  std::size_t odd_high = 0;      // bit 7 set outside UTF-8; a run of one byte counts once
  std::size_t bit7_letters = 0;  // of those, word-processor ones: a word's last letter, a soft blank or return
  std::size_t frame_pieces = 0;  // of the others, code-page-437 frame pieces beside a piece or a blank
  bool white_space = false;      // a space, tab, line feed or carriage return
};

TextProfile profile_text(std::string_view sector);

// A last sector of a file that holds only a few bytes before its padding:
// too few for the proportions to tell text from the tail of a binary file.
bool is_short_tail(std::string_view sector, const TextProfile& profile);

// True when the bytes of `sector` (512, or fewer for a short last sector)
// read as text, with or without a tail of NUL padding: printable ASCII with
// the control bytes that real text carries (tab, line ends, form feed,
// backspace, escape, the end-of-file mark), UTF-8, code-page-437 letters
// and box drawing, and word-processor text with bit 7 set on letters and
// a few of its print controls, with white space somewhere in it unless it
// is a short tail. Asked of the sector as read, before bit 7 is cleared,
// so the answer is the same in both modes.
bool looks_like_text(std::string_view sector);
bool looks_like_text(std::string_view sector, const TextProfile& profile);

// The proportions alone, without the rule on white space: what the data
// of a file must meet where its extent is known for certain. Print
// controls and bytes with bit 7 each under a limit of their own, and,
// beyond a short tail's length, four bytes in five printable.
bool reads_as_text(const TextProfile& profile);

// Text whose bytes with bit 7 set are, nearly all, word-processor marks
// (a letter ending a word, a soft blank, a soft return) rather than UTF-8
// or code-page-437 letters: it reads right only with bit 7 cleared.
bool is_bit7_text(const TextProfile& profile);

// For a sector that ends in NUL padding, the slack that follows the end of
// a file: how many bytes come before the padding. nullopt for a sector that
// does not end in NUL or that has NULs before its last non-NUL byte (binary
// data ending in a zero byte is no file's end, and cutting it would lose
// bytes), and for a sector of NULs only.
std::optional<std::size_t> bytes_before_padding(std::string_view sector);

}  // namespace torvek
