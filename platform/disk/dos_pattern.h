// DOS file-name wildcards applied to host names: case-insensitive, the name
// (before the last dot) and the extension matched separately, `*` for any
// run of characters and `?` for any one character within each part. Host
// names are not held to 8.3 lengths.
#pragma once

#include <string_view>

namespace torvek {

bool dos_name_matches(std::string_view pattern, std::string_view name);

}  // namespace torvek
