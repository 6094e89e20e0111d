/*
 * Forks a child that redirects its streams, applies the ChildSetup and execs the program, while
 * the parent's constructor returns without waiting. status() blocks until the child ends and
 * stores the result. out() and err() just read the files as they stand, so run_torvek calls
 * status() first to get complete output.
 */
#include "tests/support/torvek_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/fixtures/floppy_image.h"

namespace torvek::testing {

namespace {

// Only async-signal-safe calls between the fork and the exec.
[[noreturn]] void exec_child(std::vector<char*>& argv, std::vector<char*>& envp, const std::string& out,
                             const std::string& err, const ChildSetup& setup) {
  const int in = ::open("/dev/null", O_RDONLY);
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(in, 0);
  ::dup2(o, 1);
  ::dup2(e, 2);
  // An ignored signal stays ignored across execve, whereas a handler would be reset to the
  // default.
  for (int s : setup.ignored_signals) ::signal(s, SIG_IGN);
  if (setup.file_size_limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*setup.file_size_limit, *setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

ChildSetup ignoring(int signal) {
  ChildSetup s;
  s.ignored_signals.push_back(signal);
  return s;
}

ChildSetup with_file_size_limit(std::uint64_t bytes) {
  ChildSetup s;
  s.file_size_limit = bytes;
  return s;
}

ChildSetup with_environment(const std::string& entry) {
  ChildSetup s;
  s.environment.push_back(entry);
  return s;
}

TorvekProcess::TorvekProcess(const std::string& binary, std::vector<std::string> args, const std::string& scratch,
                             const ChildSetup& setup)
    : out_path_(scratch + "/torvek.stdout"), err_path_(scratch + "/torvek.stderr") {
  args.insert(args.begin(), binary);
  // Both arrays are built before the fork, as allocating is not async-signal-safe; they point into
  // args and environment, which must not change afterwards.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The caller's entries go first, so a lookup that takes the first match finds them before an
  // inherited duplicate.
  std::vector<std::string> environment = setup.environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) exec_child(argv, envp, out_path_, err_path_, setup);
}

TorvekProcess::~TorvekProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    status();
  }
}

int TorvekProcess::status() {
  // A child can be reaped only once, so later calls return the stored value.
  if (!status_) {
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3, SIGKILL (9) gives 137, and a failed execve gives 127.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  return *status_;
}

std::string TorvekProcess::out() const { return fixtures::read_file(out_path_); }
std::string TorvekProcess::err() const { return fixtures::read_file(err_path_); }

Finished run_torvek(const std::string& binary, const std::vector<std::string>& args, const std::string& scratch,
                    const ChildSetup& setup) {
  TorvekProcess p(binary, args, scratch, setup);
  Finished f;
  f.status = p.status();
  f.out = p.out();
  f.err = p.err();
  return f;
}

}  // namespace torvek::testing
