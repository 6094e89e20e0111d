// The options of `torvek rescue`, by the rules every form shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rescue/rescue_options.h"

namespace torvek {

struct RescueOptionsResult {
  std::optional<RescueOptions> options;
  std::string error;  // one line when options is empty
};

// `args` are the words after "rescue".
RescueOptionsResult parse_rescue_options(const std::vector<std::string>& args);

}  // namespace torvek
