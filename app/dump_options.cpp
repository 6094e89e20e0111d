/*
 * Turns the words after `dump` into a DumpOptions or a single line of error. The words are first
 * sorted into options and names by dump_table, then options_of fills in the option values, and
 * last the two names and the range are checked. The helpers return nothing on success and the
 * error line otherwise, so the first fault found ends the parse and no half-filled options come
 * out.
 */
#include "app/dump_options.h"

#include <limits>

#include "app/command_line_words.h"

namespace torvek {

namespace {

constexpr std::uint64_t largest_file_kb = 360;
constexpr const char* sector_words = "a sector number";
constexpr const char* size_words = "a file size of 1 to 360 kilobytes";

constexpr OptionSpec dump_table[] = {
    {"translate"},
    {"text"},
    {"split"},
    {"max-kb", size_words},
    {"first", sector_words},
    {"last", sector_words},
    {"report", "a file name"},
    {"map", "a file name"},
};

std::optional<std::string> sector_option(const CommandWords& words, const char* name,
                                         std::optional<std::uint64_t>& into) {
  return count_option(words, name, sector_words, into);
}

std::optional<std::string> size_option(const CommandWords& words, int& into) {
  const GivenOption* o = given(words, "max-kb");
  if (!o) return std::nullopt;
  const std::optional<std::uint64_t> kb = parse_count(o->value);
  // The range is tested before the cast below, so the value fits an int: 1 and 360 pass, 0 and 361
  // are refused. Without the option, `into` keeps what it held.
  if (!kb || *kb < 1 || *kb > largest_file_kb)
    return std::string("--max-kb takes ") + size_words + ", not '" + o->value + "'";
  into = static_cast<int>(*kb);
  return std::nullopt;
}

std::optional<std::string> options_of(const CommandWords& words, DumpOptions& options) {
  options.read.translate = given(words, "translate") != nullptr;
  options.read.text_only = given(words, "text") != nullptr;
  options.read.split = given(words, "split") != nullptr;
  if (const GivenOption* report = given(words, "report")) {
    if (report->value.empty()) return "option --report needs a file name";
    options.read.report = report->value;
  }
  if (const GivenOption* map = given(words, "map")) {
    if (map->value.empty()) return "option --map needs a file name";
    options.map = map->value;
  }
  if (auto e = size_option(words, options.read.max_kilobytes)) return e;
  if (auto e = sector_option(words, "first", options.first)) return e;
  return sector_option(words, "last", options.last);
}

}  // namespace

std::optional<std::uint64_t> parse_count(const std::string& text) {
  // The largest 64-bit value has 20 digits, so longer text is refused at once, even when only
  // leading zeros make it long.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since an unsigned overflow wraps silently. With n at
    // 1844674407370955161 a next digit of 5 gives the largest value and passes; a 6 lowers the
    // quotient to 1844674407370955160 and is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::string> count_option(const CommandWords& words, const char* name, const char* what,
                                        std::optional<std::uint64_t>& into) {
  const GivenOption* o = given(words, name);
  if (!o) return std::nullopt;
  // A bad value leaves `into` empty, whatever it held before.
  into = parse_count(o->value);
  if (!into) return std::string("--") + name + " takes " + what + ", not '" + o->value + "'";
  return std::nullopt;
}

DumpOptionsResult parse_dump_options(const std::vector<std::string>& args) {
  const CommandWords words = split_command_words(args, dump_table);
  if (words.error) return {std::nullopt, *words.error};
  DumpOptions options;
  if (std::optional<std::string> error = options_of(words, options)) return {std::nullopt, *error};
  if (words.names.size() != 2) return {std::nullopt, "dump takes a SOURCE and a DIRECTORY"};
  if (words.names[0].empty() || words.names[1].empty()) return {std::nullopt, "an empty SOURCE or DIRECTORY name"};
  options.source = words.names[0];
  options.directory = words.names[1];
  // Equal ends pass and mean a single sector; with just one end given there is nothing to compare
  // here.
  if (options.first && options.last && *options.first > *options.last)
    return {std::nullopt, "--first " + std::to_string(*options.first) + " is above --last " +
                              std::to_string(*options.last)};
  return {options, ""};
}

}  // namespace torvek
