/*
 * Turns the words after "mount" into MountOptions or a one-line error. Names are told apart by
 * count and position alone and, beyond being non-empty, are passed on as given.
 */
#include "app/mount_options.h"

#include "app/command_line_words.h"

namespace torvek {

namespace {

constexpr OptionSpec mount_table[] = {
    {"on-demand"},
};

}  // namespace

std::string accessed_path(const MountOptions& options) { return options.image + ".accessed"; }

MountOptionsResult parse_mount_options(const std::vector<std::string>& args) {
  const CommandWords words = split_command_words(args, mount_table);
  if (words.error) return {std::nullopt, *words.error};
  const std::vector<std::string>& names = words.names;
  if (names.size() < 3 || names.size() > 4)
    return {std::nullopt, "mount takes a SOURCE, an IMAGE, perhaps a MAPFILE, and a MOUNTPOINT"};
  for (const std::string& n : names)
    if (n.empty()) return {std::nullopt, "an empty SOURCE, IMAGE, MAPFILE or MOUNTPOINT name"};
  MountOptions options;
  options.on_demand = given(words, "on-demand") != nullptr;
  options.source = names[0];
  options.image = names[1];
  // With four names the third is the mapfile; with three, `disk.img` gives `disk.img.map`. The
  // count check above guarantees that names[0] and names[1] exist.
  options.mapfile = names.size() == 4 ? names[2] : names[1] + ".map";
  options.mountpoint = names.back();
  options.words = args;
  return {options, ""};
}

}  // namespace torvek
