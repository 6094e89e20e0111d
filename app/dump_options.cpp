#include "app/dump_options.h"

#include <limits>

namespace torvek {

namespace {

constexpr std::uint64_t largest_file_kb = 360;

struct Parser {
  const std::vector<std::string>& args;
  std::size_t at = 0;
  DumpOptions options{};
  std::vector<std::string> names{};
  std::string error{};

  bool fail(std::string line) {
    error = std::move(line);
    return false;
  }

  // The value of an option given as NAME=VALUE or NAME VALUE.
  std::optional<std::string> value_of(const std::string& word, const std::string& name) {
    if (word.size() > name.size() && word[name.size()] == '=') return word.substr(name.size() + 1);
    if (at + 1 >= args.size()) return std::nullopt;
    return args[++at];
  }

  bool number_option(const std::string& word, const std::string& name, std::optional<std::uint64_t>& into) {
    const std::optional<std::string> value = value_of(word, name);
    if (!value) return fail("option " + name + " needs a sector number");
    into = parse_count(*value);
    if (!into) return fail(name + " takes a sector number, not '" + *value + "'");
    return true;
  }

  bool option(const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    if (name == "--translate" && name == word) return options.translate = true;
    if (name == "--text" && name == word) return options.text_only = true;
    if (name == "--split" && name == word) return options.split = true;
    if (name == "--max-kb") {
      std::optional<std::uint64_t> kb;
      const std::optional<std::string> value = value_of(word, name);
      if (value) kb = parse_count(*value);
      if (!kb || *kb < 1 || *kb > largest_file_kb)
        return fail("--max-kb takes a file size of 1 to 360 kilobytes" + (value ? ", not '" + *value + "'" : ""));
      options.max_kilobytes = static_cast<int>(*kb);
      return true;
    }
    if (name == "--first") return number_option(word, name, options.first);
    if (name == "--last") return number_option(word, name, options.last);
    if (name == "--report") {
      const std::optional<std::string> value = value_of(word, name);
      if (!value || value->empty()) return fail("option --report needs a file name");
      options.report = *value;
      return true;
    }
    return fail("unknown option '" + word + "'");
  }

  bool run() {
    bool options_end = false;
    for (; at < args.size(); ++at) {
      const std::string& word = args[at];
      if (!options_end && word == "--") {
        options_end = true;
      } else if (!options_end && word.size() > 1 && word[0] == '-') {
        if (!option(word)) return false;
      } else {
        names.push_back(word);
      }
    }
    if (names.size() != 2) return fail("dump takes a SOURCE and a DIRECTORY");
    if (names[0].empty() || names[1].empty()) return fail("an empty SOURCE or DIRECTORY name");
    options.source = names[0];
    options.directory = names[1];
    if (options.first && options.last && *options.first > *options.last)
      return fail("--first " + std::to_string(*options.first) + " is above --last " + std::to_string(*options.last));
    return true;
  }
};

}  // namespace

std::optional<std::uint64_t> parse_count(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

DumpOptionsResult parse_dump_options(const std::vector<std::string>& args) {
  Parser parser{args};
  if (!parser.run()) return {std::nullopt, parser.error};
  return {parser.options, ""};
}

}  // namespace torvek
