#include "app/command_line_words.h"

#include <getopt.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace torvek {

namespace {

// getopt_long tells a long option by this value plus its place in the table.
constexpr int first_long_value = 256;

struct GetoptTables {
  std::vector<option> longs;
  std::string shorts;
};

GetoptTables getopt_tables(std::span<const OptionSpec> table) {
  GetoptTables t;
  // '-': the names come back in their places, so options may follow them
  // whatever POSIXLY_CORRECT says; ':': a missing value comes back as ':'
  // instead of a message.
  t.shorts = "-:";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int has_arg = table[i].takes_value() ? required_argument : no_argument;
    t.longs.push_back(option{table[i].name, has_arg, nullptr, first_long_value + static_cast<int>(i)});
    if (table[i].short_name != 0) {
      t.shorts += table[i].short_name;
      if (table[i].takes_value()) t.shorts += ':';
    }
  }
  t.longs.push_back(option{nullptr, 0, nullptr, 0});
  return t;
}

// The table's place of what getopt_long returned, or -1.
int place_of(int returned, std::span<const OptionSpec> table) {
  if (returned >= first_long_value && returned < first_long_value + static_cast<int>(table.size()))
    return returned - first_long_value;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].short_name != 0 && table[i].short_name == returned) return static_cast<int>(i);
  return -1;
}

std::string spelled(const OptionSpec& spec) { return std::string("--") + spec.name; }

// Whether getopt_long took the value out of the option's own word
// ("--report=x", "-rx") rather than from the word after it.
bool joined_value(const char* value, const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (value >= w.data() && value <= w.data() + w.size()) return value != w.data();
  return false;
}

// Whether `word` names `spec` in full: "--name" or "--name=VALUE".
bool spelt_whole(const std::string& word, const OptionSpec& spec) {
  const std::string whole = spelled(spec);
  return word == whole || word.starts_with(whole + "=");
}

bool looks_like_option(const std::string& value) { return value.size() > 1 && value[0] == '-'; }

// "--t" of a table with --translate and --text: " (--translate? --text?)",
// the options a word that is no option's whole name begins.
std::string begun_options(const std::string& word, std::span<const OptionSpec> table) {
  if (!word.starts_with("--") || word.size() < 3) return "";
  const std::string begun = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
  std::string out;
  for (const OptionSpec& spec : table)
    if (std::string_view(spec.name).starts_with(begun)) out += (out.empty() ? "" : " ") + spelled(spec) + "?";
  return out.empty() ? "" : " (" + out + ")";
}

// The line for what getopt_long would not take: `word` is the option's own.
std::string refusal(int returned, int place, const std::string& word, std::span<const OptionSpec> table) {
  if (place < 0) return "unknown option '" + word + "'" + begun_options(word, table);
  const OptionSpec& spec = table[static_cast<std::size_t>(place)];
  if (returned == ':') return "option " + spelled(spec) + " needs " + spec.value_words;
  return "option " + spelled(spec) + " takes no value: '" + word + "'";
}

}  // namespace

CommandWords split_command_words(const std::vector<std::string>& args, std::span<const OptionSpec> table) {
  CommandWords words;
  // getopt_long may reorder the pointers it is given, never the words.
  std::vector<std::string> storage{"torvek"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  const GetoptTables t = getopt_tables(table);
  std::set<int> seen;
  optind = 0;  // a fresh scan, whatever an earlier parse left
  opterr = 0;
  const int argc = static_cast<int>(storage.size());
  for (;;) {
    // The word getopt_long reads next: the names come back in their
    // places, so nothing is moved over it.
    const int at = std::max(optind, 1);
    int long_place = -1;
    const int returned = getopt_long(argc, argv.data(), t.shorts.c_str(), t.longs.data(), &long_place);
    if (returned == -1) break;
    // An option is spelt out whole in every form: getopt_long would take
    // "--t" for --text where no other option begins so, and refuse it as
    // ambiguous where one does, so a line would mean one thing today and
    // be refused once a form gains an option.
    if (long_place >= 0 && at < argc && !spelt_whole(storage[static_cast<std::size_t>(at)], table[static_cast<std::size_t>(long_place)])) {
      const std::string& word = storage[static_cast<std::size_t>(at)];
      words.error = "unknown option '" + word + "'" + begun_options(word, table);
      return words;
    }
    if (returned == 1) {
      words.names.emplace_back(optarg);
      continue;
    }
    const int place = place_of(returned == ':' || returned == '?' ? optopt : returned, table);
    if (returned == ':' || returned == '?' || place < 0) {
      words.error = refusal(returned, place, argv[optind - 1] ? argv[optind - 1] : "", table);
      return words;
    }
    const OptionSpec& spec = table[static_cast<std::size_t>(place)];
    if (!seen.insert(place).second) {
      words.error = "option " + spelled(spec) + " is given twice";
      return words;
    }
    GivenOption o{spec.name, optarg && spec.takes_value() ? optarg : ""};
    if (spec.takes_value() && looks_like_option(o.value) && !joined_value(optarg, storage)) {
      words.error = "option " + spelled(spec) + " needs " + spec.value_words + ", not the option '" + o.value +
                    "' (" + spelled(spec) + "=" + o.value + " if that is meant)";
      return words;
    }
    words.options.push_back(std::move(o));
  }
  for (int i = optind; i < argc; ++i) words.names.emplace_back(argv[static_cast<std::size_t>(i)]);
  return words;
}

const GivenOption* given(const CommandWords& words, const std::string& name) {
  for (const GivenOption& o : words.options)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace torvek
