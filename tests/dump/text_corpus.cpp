/*
 * Gathers sample texts from the running system and reshapes them for tests. Paths come from a
 * glob, are resolved and sorted, and are then read whole or unpacked through gzip; the contents
 * can be cut into sectors or turned into a word processor's form. What is found depends on the
 * machine, so a list can come back empty.
 */
#include "tests/dump/text_corpus.h"

#include <glob.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <cctype>

#include "dump/sector_bytes.h"
#include "tests/support/command_output.h"

namespace torvek::testing {

namespace {

constexpr std::size_t sector_bytes = 512;

std::vector<std::string> contents_of(const std::vector<std::string>& paths) {
  std::vector<std::string> contents;
  for (const std::string& path : paths) contents.push_back(file_bytes(path));
  return contents;
}

}  // namespace

// A text of 513 bytes gives two sectors, the second with one byte of text and 511 NULs. The
// uniform test comes after the filling, so it judges the sector as the disk would hold it. Empty
// content gives no sectors.
std::vector<std::string> disk_sectors(const std::string& content) {
  std::vector<std::string> sectors;
  for (std::size_t at = 0; at < content.size(); at += sector_bytes) {
    std::string s = content.substr(at, sector_bytes);
    s.resize(sector_bytes, '\0');
    if (!is_uniform(s)) sectors.push_back(std::move(s));
  }
  return sectors;
}

std::vector<std::string> files_matching(const std::string& pattern, std::size_t step) {
  // Zeroed so that globfree below has a valid structure to work on whatever glob returned.
  glob_t found{};
  std::set<std::string> unique;
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      std::error_code error;
      // Resolving links first lets the set drop files reached by two names; a dangling link sets
      // the error and is passed over.
      const std::filesystem::path real = std::filesystem::canonical(found.gl_pathv[i], error);
      if (!error && std::filesystem::is_regular_file(real, error)) unique.insert(real.string());
    }
  }
  ::globfree(&found);
  std::vector<std::string> every;
  // Counts over the sorted set: a step of 3 takes paths 0, 3 and 6. The step must not be 0, as it
  // is a divisor.
  std::size_t i = 0;
  for (const std::string& path : unique)
    if (i++ % step == 0) every.push_back(path);
  return every;
}

std::string file_bytes(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (limit == std::string::npos) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(limit);
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    // Cut back to what was really read, so a file shorter than the limit gives no trailing NULs
    // and one that cannot be opened gives "".
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  return bytes;
}


bool starts_with(const std::string& path, const std::string& signature) {
  return file_bytes(path, signature.size()) == signature;
}

std::vector<std::string> licence_texts() { return contents_of(files_matching("/usr/share/common-licenses/*")); }

std::vector<std::string> copyright_texts() { return contents_of(files_matching("/usr/share/doc/*/copyright")); }

std::vector<std::string> manual_page_texts(std::size_t step) {
  std::vector<std::string> pages;
  for (const std::string& path : files_matching("/usr/share/man/man1/*.gz", step)) {
    // A page that fails to unpack is left out, so there can be fewer pages than paths.
    std::string page = successful_output("gzip -dc -- '" + path + "'").value_or("");
    if (!page.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Works line by line, but counts words across the whole text, so the bold ones fall on the 20th,
// 40th and so on wherever the lines break.
std::string word_processor_form(const std::string& text) {
  std::string out;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t words = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    for (std::size_t at = 0; at < l.size();) {
      if (l[at] == ' ') {
        // The first blank of a run stays plain and those after it turn soft, so three blanks
        // become 20 A0 A0 in hex.
        out += at > 0 && l[at - 1] == ' ' ? '\xA0' : ' ';
        ++at;
        continue;
      }
      const std::size_t end = std::min(l.find(' ', at), l.size());
      std::string word = l.substr(at, end - at);
      // Only a letter is marked: "end" finishes in E4 instead of 64, while "end." keeps its full
      // stop unchanged.
      if (std::isalpha(static_cast<unsigned char>(word.back()))) word.back() = static_cast<char>(word.back() | 0x80);
      out += ++words % 20 == 0 ? '\x02' + word + '\x02' : word;
      at = end;
    }
    // The return is soft only between two lines that both have text; the last line, an empty line
    // and the line before one end hard.
    const bool paragraph_goes_on = i + 1 < lines.size() && !l.empty() && !lines[i + 1].empty();
    out += paragraph_goes_on ? "\x8D\n" : "\r\n";
  }
  return out;
}

// Turns soft blanks back into 20, soft returns into 0D and marked letters into plain ones; the
// bold controls have bit 7 clear and stay.
std::string bit7_cleared(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c & 0x7F);
  return bytes;
}

bool has_high_byte(const std::string& bytes) {
  // The cast matters where char is signed, as a byte such as 0x80 would otherwise be negative and
  // never pass the comparison.
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace torvek::testing
