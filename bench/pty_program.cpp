/*
 * Runs a program with no terminal or on a pseudo-terminal, and reports its exit status and CPU
 * time from wait4. On the terminal, keys go in through the master descriptor, and both waits draw
 * output from it through one reader that appends to a shared buffer. Waiting for the end also
 * reaps the child and clears its pid, which tells the destructor that nothing is left to kill.
 */
#include "bench/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace torvek::bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// One number for both kinds of end, as a shell gives it: exit(3) gives 3, death by SIGKILL (9)
// gives 137.
int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Never negative, since poll takes a negative timeout as no limit. Less than a whole millisecond
// left counts as 0.
int ms_left(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers borrow from `binary` and `args`, so both must stay alive and unchanged until execv
// has run.
std::vector<char*> argv_of(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

ProgramEnd end_of(int wait_status, const rusage& usage) {
  return {exit_status_of(wait_status), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

}  // namespace

ProgramEnd run_without_terminal(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<char*> argv = argv_of(binary, args);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + binary);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  // A signal only interrupts the wait, so it is taken up again; another error gives the default
  // end, status -1.
  while (::wait4(pid, &wait_status, 0, &usage) < 0)
    if (errno != EINTR) return {};
  return end_of(wait_status, usage);
}

PtyProgram::PtyProgram(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<char*> argv = argv_of(binary, args);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // In the child, forkpty makes the terminal side its controlling terminal and standard streams;
  // the parent gets the other side in master_.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("cannot start a program on a pseudo-terminal");
  if (pid_ == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("NO_COLOR");
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProgram::type(const std::string& bytes) {
  // One write may take only part of the bytes, so the loop goes on from where it stopped.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type into the pseudo-terminal");
    done += static_cast<std::size_t>(n);
  }
}

// False once the program has closed its side (EIO on Linux) or the wait
// timed out with nothing to read.
bool PtyProgram::read_some(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // An interrupted read counts as true with nothing added, so the caller simply tries again.
  if (n <= 0) return n < 0 && errno == EINTR;
  seen_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtyProgram::wait_for_text(const std::string& text, std::chrono::milliseconds deadline) {
  const Clock::time_point end = Clock::now() + deadline;
  for (;;) {
    // Searched before any read, so text left in seen_ by an earlier wait is found at once, even
    // with a deadline of 0.
    const std::size_t at = seen_.find(text);
    if (at != std::string::npos) {
      // With "ab ready cd" read and "ready" awaited, " cd" stays for the next wait.
      seen_.erase(0, at + text.size());
      return true;
    }
    // Keeps what may be the start of the text, cut by the end of a read.
    if (seen_.size() > text.size()) seen_.erase(0, seen_.size() - text.size());
    if (ms_left(end) == 0 || !read_some(ms_left(end))) return false;
  }
}

ProgramEnd PtyProgram::wait_for_end(std::chrono::milliseconds deadline) {
  // Output is read and thrown away because a program blocked on a full terminal would never reach
  // its exit.
  const Clock::time_point end = Clock::now() + deadline;
  while (read_some(ms_left(end))) seen_.clear();
  // The program's side of the terminal closed as it ended, or the deadline
  // passed first.
  if (ms_left(end) == 0) ::kill(pid_, SIGKILL);
  int wait_status = 0;
  rusage usage{};
  pid_t got = ::wait4(pid_, &wait_status, 0, &usage);
  while (got < 0 && errno == EINTR) got = ::wait4(pid_, &wait_status, 0, &usage);
  // The child is reaped and its pid may be given to another process, so the destructor must not
  // signal it.
  pid_ = -1;
  if (got < 0) return {};
  return end_of(wait_status, usage);
}

}  // namespace torvek::bench
