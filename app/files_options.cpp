/*
 * Parses the words of `files` and `recover`, each against its own table, into options or one line
 * of error. Both go the same way: a fault from the word split is told first, then one in the
 * options, then a wrong number of names or an empty name. Options are handed back only once these
 * checks have passed.
 */
#include "app/files_options.h"

#include "app/command_line_words.h"

namespace torvek {

namespace {

constexpr OptionSpec files_table[] = {
    {"map", "a map file name"},
};

constexpr OptionSpec recover_table[] = {
    {"live"}, {"deleted"}, {"map", "a map file name"}, {"report", "a file name"}, {"carve"},
};

// An empty value is refused, so an empty string in the options can only mean that the option was
// not given.
std::optional<std::string> value_of(const CommandWords& words, const char* name, std::string& into) {
  const GivenOption* option = given(words, name);
  if (option == nullptr) return std::nullopt;
  if (option->value.empty()) return std::string("option --") + name + " needs a file name";
  into = option->value;
  return std::nullopt;
}

}  // namespace

FilesOptionsResult parse_files_options(const std::vector<std::string>& args) {
  const CommandWords words = split_command_words(args, files_table);
  if (words.error) return {std::nullopt, *words.error};
  FilesOptions options;
  if (auto error = value_of(words, "map", options.map)) return {std::nullopt, *error};
  if (words.names.size() != 1) return {std::nullopt, "files takes one SOURCE"};
  if (words.names[0].empty()) return {std::nullopt, "an empty SOURCE name"};
  options.source = words.names[0];
  return {options, ""};
}

RecoverOptionsResult parse_recover_options(const std::vector<std::string>& args) {
  const CommandWords words = split_command_words(args, recover_table);
  if (words.error) return {std::nullopt, *words.error};
  RecoverOptions options;
  const bool live_only = given(words, "live") != nullptr;
  const bool deleted_only = given(words, "deleted") != nullptr;
  if (live_only && deleted_only)
    return {std::nullopt, "--live and --deleted leave nothing to recover; give one of them, or neither for both"};
  // Each flag switches off the other kind: --live gives live true and deleted false, and with
  // neither flag both are true.
  options.live = !deleted_only;
  options.deleted = !live_only;
  options.carve = given(words, "carve") != nullptr;
  if (auto error = value_of(words, "map", options.map)) return {std::nullopt, *error};
  if (auto error = value_of(words, "report", options.report)) return {std::nullopt, *error};
  if (words.names.size() != 2) return {std::nullopt, "recover takes a SOURCE and a DIRECTORY"};
  for (const std::string& n : words.names)
    if (n.empty()) return {std::nullopt, "an empty SOURCE or DIRECTORY name"};
  // Only their order tells the names apart: the first is read, the second takes the files.
  options.source = words.names[0];
  options.directory = words.names[1];
  return {options, ""};
}

}  // namespace torvek
