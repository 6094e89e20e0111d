// The real torvek binary as a script starts it: standard input from
// /dev/null, standard output and error into files, and what the caller
// sets up in the child before the exec (signals ignored as a shell does
// for a background job, a limit on the size of the files it writes).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvek::testing {

struct ChildSetup {
  std::vector<int> ignored_signals;
  // RLIMIT_FSIZE in bytes; SIGXFSZ is then ignored too, so a write past it
  // fails with EFBIG instead of killing the program.
  std::optional<std::uint64_t> file_size_limit;
  // "NAME=VALUE" entries added to the environment the program gets.
  std::vector<std::string> environment;
};

ChildSetup ignoring(int signal);
ChildSetup with_file_size_limit(std::uint64_t bytes);
ChildSetup with_environment(const std::string& entry);

class TorvekProcess {
 public:
  // Starts `binary` with `args`; its output goes to files in `scratch`.
  TorvekProcess(const std::string& binary, std::vector<std::string> args, const std::string& scratch,
                const ChildSetup& setup = {});
  ~TorvekProcess();  // kills a program still running
  TorvekProcess(const TorvekProcess&) = delete;
  TorvekProcess& operator=(const TorvekProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or 128 plus the signal that ended it; waits.
  int status();
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_path_, err_path_;
};

struct Finished {
  int status = -1;
  std::string out, err;
};

// Runs the program to its end.
Finished run_torvek(const std::string& binary, const std::vector<std::string>& args, const std::string& scratch,
                    const ChildSetup& setup = {});

}  // namespace torvek::testing
