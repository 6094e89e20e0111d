// The options of `torvek dump [OPTIONS] SOURCE DIRECTORY`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/read_options.h"

namespace torvek {

struct DumpOptions {
  std::string source;     // an image file or a block device
  std::string directory;  // where the output files go
  // --translate, --max-kb, --text, --split and --report ("" for none); its
  // range is the command's to find, from the two below and the source.
  ReadOptions read;
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> last;
  std::string map;         // --map: the rescue map the image is read through, "" for the one beside it
};

struct DumpOptionsResult {
  std::optional<DumpOptions> options;
  std::string error;  // one line when options is empty
};

// `args` are the words after "dump". Options may come before, between or
// after the two names, as NAME VALUE or NAME=VALUE; "--" ends them.
DumpOptionsResult parse_dump_options(const std::vector<std::string>& args);

// A whole number of digits only, as an option takes it; nothing when it
// is not one or does not fit 64 bits.
std::optional<std::uint64_t> parse_count(const std::string& text);

struct CommandWords;

// The count given to the option `name` among `words`, into `into` (left
// as it was when the option is not given); the line that refuses a value
// that is no count, which says the option takes `what` ("a sector number").
std::optional<std::string> count_option(const CommandWords& words, const char* name, const char* what,
                                        std::optional<std::uint64_t>& into);

}  // namespace torvek
