// The words of a command line split by getopt_long into options, with
// their values, and names, by a table of the options a form takes. Every
// form (the full screen, `torvek dump`, `torvek rescue`) has its own table
// and turns the options into its own struct; the rules of the words are
// the same for all: NAME VALUE or NAME=VALUE, each spelt out whole,
// options before, between and after the names, "--" ends the options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torvek {

struct OptionSpec {
  const char* name;   // without the leading "--"
  // What the value is, for the line that says it is missing ("a file
  // name"); nullptr for an option that takes none.
  const char* value_words = nullptr;
  char short_name = 0;  // 0 for none

  bool takes_value() const { return value_words != nullptr; }
};

struct GivenOption {
  std::string name;   // as in the table, without "--"
  std::string value;  // "" for an option without a value
};

struct CommandWords {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> names;    // the words that are no options
  std::optional<std::string> error;  // one line, when the words are refused
};

// Refuses an unknown option (a shortened one too, with the options it
// begins named), a missing value, a value given to an option
// that takes none, an option given twice, and an option-looking value
// ("--report --text" names no file: the option was forgotten, not the
// file). A value that starts with '-' is taken when it is joined to its
// option ("--report=-x.map") or is "-" alone (standard output).
CommandWords split_command_words(const std::vector<std::string>& args, std::span<const OptionSpec> table);

// The value of `name` among `words`, if it was given.
const GivenOption* given(const CommandWords& words, const std::string& name);

}  // namespace torvek
