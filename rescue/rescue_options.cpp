/*
 * Turns the words after "rescue" into a RescueOptions, or into one line of error text. One Parser
 * walks the words with the cursor `at`: dashed words go to option, which may move the cursor over
 * a value, and the others gather in names. Names are given their roles, and --first is weighed
 * against --last, only after the walk, so options and names may come in any order. The first
 * failure ends the parse, and the options filled so far are not returned.
 */
#include "rescue/rescue_options.h"

#include <limits>

namespace torvek {

namespace {

// Retry passes beyond this are a typing slip, not a plan.
constexpr std::uint64_t most_retries = 1000;

// Takes plain decimal digits only, so a sign, a space or an empty text gives none. The largest
// 64-bit number has 20 digits.
std::optional<std::uint64_t> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently. With n =
    // 1844674407370955161 a digit 5 still fits and gives the maximum; a digit 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

struct Parser {
  const std::vector<std::string>& args;
  std::size_t at = 0;
  RescueOptions options{};
  std::vector<std::string> names{};
  std::string error{};

  bool fail(std::string line) {
    error = std::move(line);
    return false;
  }

  // "--retries=3" holds its value in the word itself; "--retries 3" moves `at` onto the 3, so the
  // loop in run does not see it as a name. "--retries=" gives an empty text, which whole_number
  // refuses.
  std::optional<std::string> value_of(const std::string& word, const std::string& name) {
    if (word.size() > name.size() && word[name.size()] == '=') return word.substr(name.size() + 1);
    if (at + 1 >= args.size()) return std::nullopt;
    return args[++at];
  }

  bool number(const std::string& word, const std::string& name, const char* what, std::optional<std::uint64_t>& into) {
    const std::optional<std::string> value = value_of(word, name);
    if (!value) return fail("option " + name + " needs " + what);
    into = whole_number(*value);
    if (!into) return fail(name + " takes " + what + ", not '" + *value + "'");
    return true;
  }

  bool option(const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    // Comparing name with the whole word sends "--no-scrape=1" on to the unknown option error.
    if (name == "--no-scrape" && name == word) {
      options.scrape = false;
      return true;
    }
    if (name == "--first") return number(word, name, "a sector number", options.first);
    if (name == "--last") return number(word, name, "a sector number", options.last);
    if (name == "--retries") {
      std::optional<std::uint64_t> n;
      if (!number(word, name, "a number of passes", n)) return false;
      // This bound also keeps the cast to int below from losing anything.
      if (*n > most_retries) return fail("--retries takes 0 to 1000 passes, not " + std::to_string(*n));
      options.retries = static_cast<int>(*n);
      return true;
    }
    return fail("unknown option '" + word + "'");
  }

  bool run() {
    bool options_end = false;
    for (; at < args.size(); ++at) {
      const std::string& word = args[at];
      // Only the first "--" is swallowed; after it even dashed words are names. A lone "-" is a
      // name too.
      if (!options_end && word == "--")
        options_end = true;
      else if (!options_end && word.size() > 1 && word[0] == '-') {
        if (!option(word)) return false;
      } else {
        names.push_back(word);
      }
    }
    if (names.size() < 2 || names.size() > 3) return fail("rescue takes a SOURCE, an IMAGE and perhaps a MAPFILE");
    for (const std::string& n : names)
      if (n.empty()) return fail("an empty SOURCE, IMAGE or MAPFILE name");
    options.source = names[0];
    options.image = names[1];
    options.mapfile = names.size() == 3 ? names[2] : names[1] + ".map";
    // Equal numbers pass: they ask for a single sector.
    if (options.first && options.last && *options.first > *options.last)
      return fail("--first " + std::to_string(*options.first) + " is above --last " + std::to_string(*options.last));
    options.words = args;
    return true;
  }
};

}  // namespace

RescueOptionsResult parse_rescue_options(const std::vector<std::string>& args) {
  Parser parser{args};
  if (!parser.run()) return {std::nullopt, parser.error};
  return {parser.options, ""};
}

}  // namespace torvek
