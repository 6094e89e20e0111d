/*
 * Turns rescue-map text into a RescueMap and back. Input cut up in any way goes through
 * MapTextParser, which joins the pieces into lines and hands each to Reader; the first line that
 * has words must be the status line, the later ones are blocks. The first bad line stops the
 * parse, and its message waits in Reader until finish() gives back either the map or that message.
 * parse_map_text and parse_map_stream only drive this parser, and map_text collects what
 * write_map_text hands on.
 */
#include "platform/disk/map_text.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace torvek {

namespace {

// The words of one line, comments left out.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    // Tested only where a word begins, so a '#' inside a word stays part of it.
    if (at == line.size() || line[at] == '#') break;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    words.push_back(line.substr(start, at - start));
  }
  return words;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above every base used, so the one comparison in number_of also turns away characters that are
  // no digits.
  return 99;
}

// A whole number as a C++ integer literal writes it, without suffixes.
std::optional<std::uint64_t> number_of(std::string_view word) {
  // The size tests keep a lone 0 decimal: 010 gives 8, 0x10 gives 16, 08 is refused for its 8, and
  // a bare 0x is taken as octal and refused for the x.
  unsigned base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  } else if (word.size() > 1 && word[0] == '0') {
    base = 8;
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : word) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(base)) return std::nullopt;
    // Tested before multiplying, as unsigned arithmetic would wrap silently. In decimal, with n at
    // 1844674407370955161, a last digit 5 still fits and a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) return std::nullopt;
    n = n * base + static_cast<unsigned>(d);
  }
  return n;
}

std::optional<char> single_char(std::string_view word) {
  if (word.size() != 1) return std::nullopt;
  return word[0];
}

// The map as built so far. A line that fails may leave it half changed, so it is handed out only
// when no line failed.
struct Reader {
  RescueMap map{};
  bool have_status = false;
  std::string error{};

  bool fail(std::size_t line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  bool status_line(std::size_t line, const std::vector<std::string_view>& w) {
    if (w.size() != 2 && w.size() != 3) return fail(line, "the status line has position, phase and pass");
    const std::optional<std::uint64_t> pos = number_of(w[0]);
    if (!pos) return fail(line, "no position: '" + std::string(w[0]) + "'");
    const std::optional<char> c = single_char(w[1]);
    const std::optional<RescuePhase> phase = c ? rescue_phase_of(*c) : std::nullopt;
    if (!phase) return fail(line, "no phase character: '" + std::string(w[1]) + "'");
    map.current_pos = *pos;
    map.phase = *phase;
    map.pass = 1;
    if (w.size() == 3) {
      const std::optional<std::uint64_t> pass = number_of(w[2]);
      // The upper bound also keeps the cast to int within range.
      if (!pass || *pass == 0 || *pass > 1000000) return fail(line, "no pass number: '" + std::string(w[2]) + "'");
      map.pass = static_cast<int>(*pass);
    }
    have_status = true;
    return true;
  }

  bool block_line(std::size_t line, const std::vector<std::string_view>& w) {
    if (w.size() != 3) return fail(line, "a block has position, size and status");
    const std::optional<std::uint64_t> pos = number_of(w[0]);
    const std::optional<std::uint64_t> size = number_of(w[1]);
    if (!pos || !size) return fail(line, "a position or size that is no number");
    const std::optional<char> c = single_char(w[2]);
    const std::optional<BlockStatus> status = c ? block_status_of(*c) : std::nullopt;
    if (!status) return fail(line, "no status character: '" + std::string(w[2]) + "'");
    // With this, neither the end of a block nor the sizes merged below can wrap.
    if (*size > std::numeric_limits<std::uint64_t>::max() - *pos) return fail(line, "a block past the largest size");
    const std::uint64_t end = map_size(map);
    // A list that begins at 0x400 gets 0x400 untried bytes put before it; if its first block is
    // untried too, the merge below makes one block of both.
    if (map.blocks.empty() && *pos > 0) map.blocks.push_back({{0, *pos}, BlockStatus::non_tried});
    else if (*pos != end) return fail(line, *pos < end ? "a block that overlaps the one before" : "a gap before this block");
    // Dropped only now, so an empty block out of place is still an error.
    if (*size == 0) return true;
    // Neighbours of equal status become one block: 0x200 bytes at 0 and 0x200 at 0x200 give 0x400
    // at 0. A map written back can so have fewer lines than the text it was read from.
    if (!map.blocks.empty() && map.blocks.back().status == *status)
      map.blocks.back().block.size += *size;
    else
      map.blocks.push_back({{*pos, *size}, *status});
    return true;
  }

  bool line(std::size_t number, std::string_view text) {
    const std::vector<std::string_view> w = words_of(text);
    if (w.empty()) return true;
    return have_status ? block_line(number, w) : status_line(number, w);
  }
};

// The width is a minimum: 512 at width 8 gives 0x00000200. The longest result, 16 digits with the
// prefix and the closing null, fits the buffer.
void append_hex(std::string& out, std::uint64_t n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, n);
  out += text;
}

const char* phase_words(RescuePhase phase) {
  switch (phase) {
    case RescuePhase::copying: return "copying non-tried blocks";
    case RescuePhase::trimming: return "trimming non-trimmed blocks";
    case RescuePhase::scraping: return "scraping non-scraped blocks";
    case RescuePhase::retrying: return "retrying bad sectors";
    case RescuePhase::finished: return "finished";
  }
  return "";
}

// Without a status line the text held nothing but blanks and comments, since any other line would
// have failed.
MapParse parsed(Reader& reader) {
  if (!reader.have_status) return {RescueMap{}, ""};
  return {std::move(reader.map), ""};
}

}  // namespace

struct MapTextParser::State {
  Reader reader;
  // Counts blank and comment lines too, so an error names the line as an editor shows it.
  std::size_t number = 0;
  std::string partial;  // a line begun in one piece and ended in a later one
  bool failed = false;
  std::string comments;  // the comment lines, each with its line end
};

MapTextParser::MapTextParser() : state_(std::make_unique<State>()) {}
MapTextParser::~MapTextParser() = default;

bool MapTextParser::feed(std::string_view piece) {
  State& st = *state_;
  while (!st.failed && !piece.empty()) {
    const std::size_t nl = piece.find('\n');
    if (nl == std::string_view::npos) {
      // No line end yet: the rest is copied, because the caller may reuse its buffer before the
      // next piece.
      st.partial.append(piece);
      return true;
    }
    std::string_view line = piece.substr(0, nl);
    if (!st.partial.empty()) {
      st.partial.append(line);
      // From here `line` looks into `partial`, which must stay untouched until the reader is done
      // with it.
      line = st.partial;
    }
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] == '#') (st.comments += line) += '\n';
    st.failed = !st.reader.line(++st.number, line);
    st.partial.clear();
    piece.remove_prefix(nl + 1);
  }
  return !st.failed;
}

const std::string& MapTextParser::comments() const { return state_->comments; }

void MapTextParser::expect_lines(std::size_t lines) { state_->reader.map.blocks.reserve(lines); }

// Takes a last line that has no line end, then moves the map out of the parser, so call it once,
// after the last piece.
MapParse MapTextParser::finish() {
  State& st = *state_;
  if (!st.failed && !st.partial.empty()) st.failed = !st.reader.line(++st.number, st.partial);
  if (st.failed) return {std::nullopt, st.reader.error};
  return parsed(st.reader);
}

MapParse parse_map_text(std::string_view text) {
  MapTextParser parser;
  // A block a line at most: the list never grows by copying itself.
  parser.expect_lines(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  parser.feed(text);
  return parser.finish();
}

MapParse parse_map_stream(std::istream& in) {
  MapTextParser parser;
  std::string piece(64 * 1024, '\0');
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes count: gcount()
    // tells how many there are.
    if (!parser.feed({piece.data(), static_cast<std::size_t>(in.gcount())})) break;
  }
  if (in.bad()) return {std::nullopt, "the file could not be read"};
  return parser.finish();
}

std::string map_text(const RescueMap& map, const std::vector<std::string>& comments) {
  std::string out;
  write_map_text(map, comments, [&out](std::string_view piece) { out += piece; });
  return out;
}

void write_map_text(const RescueMap& map, const std::vector<std::string>& comments,
                    const std::function<void(std::string_view)>& sink) {
  // Handed on in pieces of about this size, so a map of a million blocks
  // never stands whole in memory as text.
  constexpr std::size_t piece = 64 * 1024;
  std::string out;
  for (const std::string& c : comments) out += "# " + c + "\n";
  out += "# ";
  out += phase_words(map.phase);
  out += "\n# current_pos  current_status  current_pass\n";
  append_hex(out, map.current_pos, 8);
  out += "     ";
  // The enumerators' values are the mapfile's own characters, here and for the block status.
  out += static_cast<char>(map.phase);
  out += "               " + std::to_string(map.pass) + "\n";
  out += "#      pos        size  status\n";
  for (const MapBlock& b : map.blocks) {
    append_hex(out, b.block.pos, 8);
    out += "  ";
    append_hex(out, b.block.size, 8);
    out += "  ";
    out += static_cast<char>(b.status);
    out += '\n';
    // Looked at after a whole block line, so pieces end at line ends and may run slightly over the
    // size. The sink must copy what it keeps, as the buffer is used again.
    if (out.size() >= piece) {
      sink(out);
      out.clear();
    }
  }
  sink(out);
}

}  // namespace torvek
