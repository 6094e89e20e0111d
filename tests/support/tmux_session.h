// Runs a program in a detached 80x25 tmux pane on a socket of its own, for
// end-to-end tests: send keys, read the screen, wait for a text to appear.
// The server is killed when the session object goes away.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace torvek::testing {

bool tmux_available();

struct PaneCursor {
  bool visible = false;
  int x = 0;  // 0-based column
  int y = 0;  // 0-based row
};

class TmuxSession {
 public:
  // `command` is run by /bin/sh in the pane; `term` is the pane's TERM.
  explicit TmuxSession(const std::string& command, const std::string& term = "tmux-256color",
                       int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Key names as tmux send-keys takes them: "F1", "Escape", "C-Left", "x".
  void send_keys(const std::vector<std::string>& names);
  void send_key(const std::string& name) { send_keys({name}); }
  void send_text(const std::string& literal);
  // Escape, then the pause that keeps it apart from the next key.
  void send_escape();

  std::vector<std::string> capture() const;      // UTF-8 lines, trailing blanks trimmed
  std::string capture_text() const;               // joined with '\n'
  std::string capture_with_attributes() const;    // capture-pane -e
  PaneCursor cursor() const;
  bool pane_dead() const;
  int exit_status() const;  // of the program, once the pane is dead; -1 before
  int pane_pid() const;

  // Polls the screen until `pred` holds or the deadline passes: a bound on
  // a failure only, long enough for a machine busy with other suites.
  bool wait_for(const std::function<bool(const std::string& screen)>& pred,
                std::chrono::seconds deadline = std::chrono::seconds(60)) const;
  bool wait_for_text(const std::string& text,
                     std::chrono::seconds deadline = std::chrono::seconds(60)) const;
  bool wait_until_dead(std::chrono::seconds deadline = std::chrono::seconds(60)) const;

  std::string tmux(const std::string& args) const;  // runs tmux -L socket args, returns stdout

 private:
  std::string socket_;
  std::string socket_path_;
};

}  // namespace torvek::testing
