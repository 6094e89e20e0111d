// The real binary on a pseudo-terminal of 80x25, as a person runs it in a
// terminal window: the benchmark types keys into it and reads what it
// draws, without a terminal emulator's own costs in between.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace torvek::bench {

struct ProgramEnd {
  int status = -1;           // exit status, or 128 + the signal that ended it
  double cpu_seconds = 0.0;  // user and system time of the program and its threads
};

// Runs `binary` with `args` to its end, as a script does: no terminal,
// standard output and error into /dev/null.
ProgramEnd run_without_terminal(const std::string& binary, const std::vector<std::string>& args);

class PtyProgram {
 public:
  // Starts `binary` with `args` and TERM=xterm-256color; throws when the
  // pseudo-terminal or the process cannot be made.
  PtyProgram(const std::string& binary, const std::vector<std::string>& args);
  ~PtyProgram();  // kills a program still running
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void type(const std::string& bytes);
  // Reads what the program draws until `text` comes in one piece; false
  // at the deadline or when the program is gone. What was read up to the
  // text is used up, so a later wait looks only at what follows it.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds deadline);
  // Waits for the program's end, reading what it still draws; kills it
  // after the deadline.
  ProgramEnd wait_for_end(std::chrono::milliseconds deadline);

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

}  // namespace torvek::bench
