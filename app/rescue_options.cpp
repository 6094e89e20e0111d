/*
 * Turns the words after `rescue` into a RescueOptions or a one-line error. The words are first
 * split against the option table, then the option values are read, and the names are counted and
 * checked last, so a bad option is reported before a bad name. The first fault found ends the
 * parse, and no partly filled options are returned with it.
 */
#include "app/rescue_options.h"

#include "app/command_line_words.h"
#include "app/dump_options.h"

namespace torvek {

namespace {

constexpr const char* sector_words = "a sector number";
constexpr const char* passes_words = "a number of passes";
// Retry passes beyond this are a typing slip, not a plan.
constexpr std::uint64_t most_retries = 1000;

constexpr OptionSpec rescue_table[] = {
    {"no-scrape"},
    {"used-only"},
    {"force-source"},
    {"retries", passes_words},
    {"first", sector_words},
    {"last", sector_words},
    {"domain", "a mapfile"},
};

std::optional<std::string> options_of(const CommandWords& words, RescueOptions& options) {
  options.scrape = given(words, "no-scrape") == nullptr;
  options.used_only = given(words, "used-only") != nullptr;
  options.force_source = given(words, "force-source") != nullptr;
  std::optional<std::uint64_t> retries;
  if (auto e = count_option(words, "retries", passes_words, retries)) return e;
  // Compared at 64 bits, before the narrowing to int below: 1000 passes, and 5000000000 is refused
  // instead of being cut to fit.
  if (retries && *retries > most_retries)
    return "--retries takes 0 to 1000 passes, not " + std::to_string(*retries);
  options.retries = static_cast<int>(retries.value_or(0));
  // An empty domain stands for the whole source in RescueOptions, so an empty value is refused
  // here instead of quietly widening the rescue.
  if (const GivenOption* domain = given(words, "domain")) {
    if (domain->value.empty()) return "option --domain needs a mapfile";
    options.domain = domain->value;
  }
  if (auto e = count_option(words, "first", sector_words, options.first)) return e;
  return count_option(words, "last", sector_words, options.last);
}

}  // namespace

RescueOptionsResult parse_rescue_options(const std::vector<std::string>& args) {
  const CommandWords words = split_command_words(args, rescue_table);
  if (words.error) return {std::nullopt, *words.error};
  RescueOptions options;
  if (std::optional<std::string> error = options_of(words, options)) return {std::nullopt, *error};
  const std::vector<std::string>& names = words.names;
  if (names.size() < 2 || names.size() > 3) return {std::nullopt, "rescue takes a SOURCE, an IMAGE and perhaps a MAPFILE"};
  for (const std::string& n : names)
    if (n.empty()) return {std::nullopt, "an empty SOURCE, IMAGE or MAPFILE name"};
  options.source = names[0];
  options.image = names[1];
  options.mapfile = names.size() == 3 ? names[2] : names[1] + ".map";
  // Equal bounds pass, so --first 8 --last 8 asks for one sector; with just one of them given
  // there is nothing to compare.
  if (options.first && options.last && *options.first > *options.last)
    return {std::nullopt, "--first " + std::to_string(*options.first) + " is above --last " +
                              std::to_string(*options.last)};
  options.words = args;
  return {options, ""};
}

}  // namespace torvek
