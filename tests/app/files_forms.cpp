/*
 * Runs one form of the real binary, checks tables of refused command lines through that same run,
 * and reads files back whole.
 */
#include "tests/app/files_forms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace torvek::testing {

Finished run_form(const std::string& form, const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> all{form};
  all.insert(all.end(), args.begin(), args.end());
  return run_torvek(TORVEK_BINARY, all, dir.path());
}

void expect_refusals(const std::string& form, const std::vector<Refusal>& cases, const TempDir& dir) {
  for (const Refusal& c : cases) {
    const Finished run = run_form(form, c.args, dir);
    // Expectations, not assertions: a failing case does not keep the later ones from running.
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << run.err;
  }
}

std::string contents(const std::string& path) {
  // A file that cannot be opened adds nothing to the stream.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace torvek::testing
