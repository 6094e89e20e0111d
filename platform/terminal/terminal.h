// The console on a real terminal through ncursesw: draws the screen model,
// reads the terminal's bytes itself and turns them into key strings with
// the key parser, rings the bell and keeps the terminal sane on every way
// out. The only part of the program that talks to curses.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"

namespace torvek {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when curses cannot start on it.
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Throws Interrupted after Ctrl-C, SIGINT, SIGTERM or SIGHUP, and when
  // the terminal hangs up or its input ends.
  std::string poll_key() override;
  double time_of_day() override;
  bool frame_wanted() override;
  void show_frame() override;
  void sleep(double seconds) override;

  // Draws the model on the terminal now.
  void flush();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace torvek
