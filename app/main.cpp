// The program entry: command line, the start-up checks that run before the
// screen is touched, the terminal and the disks, and the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dump_command.h"
#include "app/dump_paths.h"
#include "app/files_command.h"
#include "app/recover_command.h"
#include "app/interrupt_watch.h"
#include "app/mount_command.h"
#include "app/read_report_file.h"
#include "app/report_place.h"
#include "app/rescue_command.h"
#include "app/program.h"
#include "platform/console/console.h"
#include "platform/base/failure.h"
#include "platform/base/letter_case.h"
#include "platform/disk/drive_maps.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_paths.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/tty.h"

namespace {

using namespace torvek;

int refuse(const std::string& line) {
  std::cerr << "torvek: " << line << '\n' << usage_hint();
  return exit_usage;
}

// Empty when the program can take over the terminal, else the reason.
std::string terminal_problem() {
  if (!is_terminal(standard_input) || !is_terminal(standard_output))
    return "the full screen needs a terminal on standard input and output; for a read without it, "
           "in a script or a pipe: torvek dump SOURCE DIRECTORY";
  const std::optional<TerminalSize> size = terminal_size(standard_output);
  if (!size) return "cannot tell the size of the terminal; it must be at least 80x25";
  if (size->cols < screen_cols || size->rows < screen_rows)
    return "the terminal is " + std::to_string(size->cols) + "x" + std::to_string(size->rows) +
           "; torvek needs at least 80x25";
  return "";
}

std::string drive_path(const DriveMap& map, char letter) { return map[upper_case_letter(letter)].path; }

// Writes the map of every read through `report`: in progress before its
// old files go, whole once it ended.
void write_reports(RunState& state, const DriveMap& map, HeldFile& report) {
  const auto used_map = [uses = state.map_uses](char letter) {
    const auto use = uses.find(upper_case_letter(letter));
    return use == uses.end() ? std::string() : use->second;
  };
  state.before_read = [&map, &report, used_map](const StartedRead& read) {
    const ReportHeader header{drive_path(map, read.read_drive), drive_path(map, read.target_drive), read.options,
                              utc_timestamp(), "", used_map(read.read_drive)};
    write_in_progress_report(report, header);
  };
  state.after_read = [&map, &report, used_map](const FinishedRead& read) {
    const ReportHeader header{drive_path(map, read.read_drive), drive_path(map, read.target_drive), read.options,
                              utc_timestamp(), read.reason, used_map(read.read_drive)};
    try {
      write_read_report(report, header, read.map);
    } catch (const Failure&) {
      report.withdraw();
      throw;
    }
  };
}

// A standard descriptor that was closed (>&-) would go to the first file
// the program opens, and what is meant for standard output would be
// written into it: each is held by a descriptor that reads /dev/null, so
// that a write to it fails, and is told, instead.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// A reader of standard output that goes away (| head) is a failure to
// write, told and counted, not a silent death.
void take_broken_pipes_as_failures() { std::signal(SIGPIPE, SIG_IGN); }

int run_dump_form(const DumpOptions& options) {
  take_broken_pipes_as_failures();
  const InterruptWatch watch;
  const int status = run_dump_command(options, [&watch] { return watch.interrupted(); },
                                      std::cout, std::cerr, is_terminal(standard_error) ? &std::cerr : nullptr);
  return status == exit_interrupted ? watch.exit_status() : status;
}

int run_rescue_form(const RescueOptions& options) {
  take_broken_pipes_as_failures();
  const bool screen = terminal_problem().empty();
  const ConsoleMaker make_console = [screen]() -> std::unique_ptr<Console> {
    if (!screen) return nullptr;
    return std::make_unique<TerminalConsole>();
  };
  const ColumnsOf columns = [] {
    const std::optional<TerminalSize> size = terminal_size(standard_error);
    return size ? static_cast<std::size_t>(size->cols) : std::size_t{0};
  };
  return run_rescue_command(options, make_console, std::cout, std::cerr,
                            is_terminal(standard_error) ? &std::cerr : nullptr, columns);
}

void run_on_terminal(const CommandLine& line, HeldFile* report) {
  // The console is made first so that it is restored last: a read that a
  // signal ends closes its open output file (with its bytes) as it unwinds,
  // before the terminal goes back to normal.
  TerminalConsole console;
  // An image a rescue made is read through the map beside it, by every
  // reader of that drive.
  DriveMaps maps = maps_beside_images(line.map);
  RunState state;
  state.rescued_notes = rescued_notes(maps);
  state.map_uses = map_uses(maps);
  HostDisks disks(line.map, std::move(maps));
  state.read.text_only = line.text_only;
  state.read.split = line.split;
  if (report) {
    write_reports(state, line.map, *report);
    state.map_folder = map_scratch_folder(line.report);
  }
  try {
    run_program(console, disks, disks, state);
  } catch (const Interrupted&) {
    // Ctrl-C, SIGTERM or SIGHUP: end as F6 does.
  }
}

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine line = parse_command_line(args, working_directory());
  switch (line.action) {
    case Action::help:
      std::cout << usage_text(line.help_form);
      return exit_ok;
    case Action::version:
      std::cout << version_text();
      return exit_ok;
    case Action::refuse:
      return refuse(line.error);
    case Action::dump: {
      const DumpPaths paths = prepare_dump_paths(line.dump);
      if (!paths.refusal.empty()) return refuse(paths.refusal);
      if (!paths.created.empty()) std::cerr << "torvek: " << paths.created << '\n';
      return run_dump_form(line.dump);
    }
    case Action::rescue:
      return run_rescue_form(line.rescue);
    case Action::files:
      return run_files_command(line.files, std::cout, std::cerr);
    case Action::recover:
      return run_recover_command(line.recover, std::cout, std::cerr, is_terminal(standard_error) ? &std::cerr : nullptr);
    case Action::mount:
      return run_mount_command(line.mount, std::cout, std::cerr);
    case Action::run:
      break;
  }
  if (line.report == standard_output_report)
    return refuse("the full-screen program draws on standard output; give --report a file name");
  if (!line.report.empty()) {
    if (const std::string problem = report_place_problem(line.report, line.map.drives); !problem.empty())
      return refuse(problem);
  }
  // The report's place is taken now: a folder that cannot take it is told
  // before any read, not after one.
  std::optional<HeldFile> report;
  try {
    if (!line.report.empty()) report.emplace(line.report);
  } catch (const Failure& f) {
    return refuse("cannot write the report " + line.report + ": " + failure_text(f));
  }
  if (const std::string problem = terminal_problem(); !problem.empty()) return refuse(problem);
  try {
    run_on_terminal(line, report ? &*report : nullptr);
  } catch (const Failure& failure) {
    // Only a failure inside the error box itself gets this far.
    std::cerr << "torvek: error " << failure.number() << '\n';
    return exit_failure;
  } catch (const std::exception& e) {
    std::cerr << "torvek: " << e.what() << '\n';
    return exit_failure;
  }
  return exit_ok;
}
