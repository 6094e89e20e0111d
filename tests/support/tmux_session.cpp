/*
 * Drives a tmux server by shell commands, one per request. The constructor starts the server on
 * its own socket with the program in a single pane, the sending and capturing methods all go
 * through tmux(), and the waiting ones poll the captured screen. Errors of tmux() calls are
 * dropped and read as empty output, which the parsing methods turn into defaults.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace torvek::testing {

namespace {

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The exit status is ignored; only a failed popen throws.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + cmd);
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

bool tmux_available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& command, const std::string& term, int cols,
                         int rows) {
  // The process id separates test programs running at once, and the counter the sessions within
  // one.
  static std::atomic<int> counter{0};
  socket_ = "torvek-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // remain-on-exit keeps the pane, its last screen and its exit status
  // after the program ends.
  const std::string cmd = "tmux -L " + socket_ + " -f /dev/null new-session -d -s t -x " +
                          std::to_string(cols) + " -y " + std::to_string(rows) + " " +
                          shell_quote("exec env TERM=" + term + " " + command) +
                          " \\; set-option -g remain-on-exit on \\; set-option -g status off";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("tmux did not start: " + cmd);
  // Asked for now, because the destructor needs the path once the server is gone.
  socket_path_ = tmux("display -p '#{socket_path}'");
  while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

TmuxSession::~TmuxSession() {
  const std::string cmd = "tmux -L " + socket_ + " kill-server >/dev/null 2>&1";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
  // A killed server can leave its socket file behind.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::send_keys(const std::vector<std::string>& names) {
  std::string args = "send-keys -t t";
  for (const std::string& n : names) args += " " + shell_quote(n);
  tmux(args);
}

void TmuxSession::send_text(const std::string& literal) {
  // With -l the text is typed as it stands, so "Enter" is five letters and not the key.
  tmux("send-keys -t t -l " + shell_quote(literal));
}

void TmuxSession::send_escape() {
  send_key("Escape");
  // A terminal program can take an Escape closely followed by another key for one combined key.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::vector<std::string> TmuxSession::capture() const {
  std::vector<std::string> lines;
  std::istringstream in(tmux("capture-pane -p -t t"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TmuxSession::capture_text() const { return tmux("capture-pane -p -t t"); }

std::string TmuxSession::capture_with_attributes() const {
  return tmux("capture-pane -p -e -t t");
}

PaneCursor TmuxSession::cursor() const {
  // An empty answer leaves the cursor hidden at 0, 0.
  std::istringstream in(tmux("display -p -t t '#{cursor_flag} #{cursor_x} #{cursor_y}'"));
  PaneCursor c;
  int flag = 0;
  in >> flag >> c.x >> c.y;
  c.visible = flag != 0;
  return c;
}

bool TmuxSession::pane_dead() const {
  // Tests for a leading 1, as the answer ends in a newline; no answer counts as alive.
  return tmux("display -p -t t '#{pane_dead}'").rfind("1", 0) == 0;
}

int TmuxSession::exit_status() const {
  if (!pane_dead()) return -1;
  // The leading 0 makes an empty answer parse as 0 instead of throwing; "0130" is still 130, since
  // stoi reads decimal.
  return std::stoi("0" + tmux("display -p -t t '#{pane_dead_status}'"));
}

int TmuxSession::pane_pid() const {
  return std::stoi("0" + tmux("display -p -t t '#{pane_pid}'"));
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& pred,
                           std::chrono::seconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The screen is tested before the clock, so even a deadline of zero gets one look.
    if (pred(capture_text())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::seconds deadline) const {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; },
                  deadline);
}

bool TmuxSession::wait_until_dead(std::chrono::seconds deadline) const {
  // The captured text is ignored; each round asks tmux about the pane instead.
  return wait_for([&](const std::string&) { return pane_dead(); }, deadline);
}

}  // namespace torvek::testing
