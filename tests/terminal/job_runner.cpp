// Runs a program as a foreground job the way an interactive shell does (a
// process group of its own that owns the terminal), so the terminal tests
// can stop it with Ctrl-Z and bring it back. When the job stops it prints
// "JOB STOPPED" with the number of the stop and whether the terminal modes are those from before the
// start, then waits for a line and continues the job, like fg.
//
//   job_runner PROGRAM [ARGS...]
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void wait_for_line() {
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  termios start{};
  tcgetattr(STDIN_FILENO, &start);
  const pid_t job = fork();
  if (job < 0) return 2;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (int stops = 1;; ++stops) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) return 2;
    if (WIFSTOPPED(status)) {
      tcsetpgrp(STDIN_FILENO, getpgrp());
      termios now{};
      tcgetattr(STDIN_FILENO, &now);
      say("\nJOB STOPPED " + std::to_string(stops) + (same_modes(start, now) ? " MODES RESTORED" : " MODES CHANGED") +
          "\n");
      wait_for_line();
      tcsetattr(STDIN_FILENO, TCSANOW, &start);
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      continue;
    }
    say("\nJOB EXIT " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
        "\n");
    for (;;) pause();
  }
}
