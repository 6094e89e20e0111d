// Real files of a Debian system, cut into sectors as a disk stores them,
// for the tests that decide what counts as text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torvek::testing {

// The file's bytes in 512-byte sectors, the last one filled up with NULs
// as the slack of a freshly written disk is; uniform sectors, which the
// dump skips before asking whether they are text, left out.
std::vector<std::string> disk_sectors(const std::string& content);

// Regular files matching a glob pattern, each once even where symbolic
// links name it twice, sorted; every `step`th of them.
std::vector<std::string> files_matching(const std::string& pattern, std::size_t step = 1);

// The whole contents of a file, or its first `limit` bytes.
std::string file_bytes(const std::string& path, std::size_t limit = std::string::npos);

// What a shell command writes to standard output; "" when it fails.
std::string command_output(const std::string& command);

// Whether a file starts with the given bytes (an ELF or PNG signature).
bool starts_with(const std::string& path, const std::string& signature);

// Plain text files every Debian system has: the licence texts and the
// packages' copyright files.
std::vector<std::string> licence_texts();
std::vector<std::string> copyright_texts();

// Manual pages from section 1, uncompressed: every `step`th one.
std::vector<std::string> manual_page_texts(std::size_t step);

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// A text as a word processor of the diskette era stores a document: bit 7
// set on the last letter of every word, extra blanks as soft blanks (160),
// line ends inside a paragraph as soft returns (141, 10), and every
// twentieth word in bold between two bold controls (2).
std::string word_processor_form(const std::string& text);

// The bytes with bit 7 cleared, as a reader of such a document wants them.
std::string bit7_cleared(std::string bytes);

bool has_high_byte(const std::string& bytes);

}  // namespace torvek::testing
