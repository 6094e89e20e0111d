/*
 * Runs a shell command through popen and collects its standard output together with the status
 * from pclose, which the public functions then return or judge.
 */
#include "tests/support/command_output.h"

#include <cstdio>

namespace torvek::testing {

namespace {

struct Ran {
  std::string out;
  // Stays -1 when popen fails, so successful_output() gives nullopt then.
  int status = -1;
};

Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return ran;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) ran.out.append(block, n);
  ran.status = ::pclose(pipe);
  return ran;
}

}  // namespace

std::string command_output(const std::string& command) { return run(command).out; }

std::optional<std::string> successful_output(const std::string& command) {
  Ran ran = run(command);
  if (ran.status != 0) return std::nullopt;
  // A member is not moved implicitly on return, hence the explicit move.
  return std::move(ran.out);
}

std::string first_line(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace torvek::testing
