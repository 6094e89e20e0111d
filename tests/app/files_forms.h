// The real binary's `torvek files` and `torvek recover` run to their end,
// for the tests of both: a form and its words, and a table of refusals.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek::testing {

Finished run_form(const std::string& form, const std::vector<std::string>& args, const TempDir& dir);

struct Refusal {
  std::vector<std::string> args;
  int status;
  std::string said;  // a piece of the line on standard error
};

// Each case ends with its status, says why on standard error and writes
// nothing on standard output.
void expect_refusals(const std::string& form, const std::vector<Refusal>& cases, const TempDir& dir);

// The bytes of the file at `path`; "" when there is none.
std::string contents(const std::string& path);

}  // namespace torvek::testing
