#include "app/command_line.h"

#include <algorithm>

namespace torvek {

namespace {

bool has(const std::vector<std::string>& args, const std::string& word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

CommandLine refused(std::string error) {
  CommandLine line;
  line.action = Action::refuse;
  line.error = std::move(error);
  return line;
}

CommandLine dump_line(const std::vector<std::string>& args) {
  DumpOptionsResult parsed = parse_dump_options(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!parsed.options) return refused(parsed.error);
  CommandLine line;
  line.action = Action::dump;
  line.dump = std::move(*parsed.options);
  return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, const std::string& cwd) {
  CommandLine line;
  // --help and --version answer whatever else is on the line, so that a
  // user who got the drive map wrong can still ask.
  if (has(args, "--help") || has(args, "-h")) {
    line.action = Action::help;
    return line;
  }
  if (has(args, "--version")) {
    line.action = Action::version;
    return line;
  }
  if (!args.empty() && args[0] == "dump") return dump_line(args);
  std::vector<std::string> drives;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--report" || arg.starts_with("--report=")) {
      const bool joined = arg != "--report";
      if (!joined && i + 1 == args.size()) return refused("option --report needs a file name");
      line.report = joined ? arg.substr(9) : args[++i];
      if (line.report.empty()) return refused("option --report needs a file name");
    } else if (arg.starts_with("-")) {
      return refused("unknown option '" + arg + "'");
    } else {
      drives.push_back(arg);
    }
  }
  DriveMapResult parsed = parse_drive_map(drives, cwd);
  if (!parsed.map) {
    line.action = Action::refuse;
    line.error = parsed.error;
    return line;
  }
  line.map = std::move(*parsed.map);
  return line;
}

std::string usage_text() {
  return "Usage: torvek [LETTER=PATH]...\n"
         "       torvek --help | --version\n"
         "\n"
         "Reads a disk or disk image sector by sector, below its (possibly damaged)\n"
         "file system, and writes what it finds to TORVEK1.DAT, TORVEK2.DAT, ... in\n"
         "the target drive, as plain data files a text editor can load.\n"
         "\n"
         "Each LETTER=PATH gives a drive letter A to G a host path:\n"
         "  a disk image file or a block device  a drive that is read by sectors\n"
         "  a directory                          a drive that receives the output files\n"
         "Defaults: C is the current directory and the current drive; A and B are\n"
         "/dev/fd0 and /dev/fd1 when those exist. The read drive is only ever opened\n"
         "read-only.\n"
         "\n"
         "Examples:\n"
         "  torvek A=floppy.img                   read an image, output in the current directory\n"
         "  torvek B=/dev/sdb C=~/salvage         read a block device, output in ~/salvage\n"
         "  torvek A=disk.img D=/mnt/usb/rescued  output to another directory as drive D\n"
         "\n"
         "The program needs a terminal of at least 80x25. Exit status: 0 when it\n"
         "ends (F6, Esc on the first field, Ctrl-C, SIGTERM, SIGHUP or a terminal\n"
         "that went away), 1 when the terminal cannot be used, 2 for a bad argument\n"
         "(a letter given twice included), no terminal or a terminal that is too\n"
         "small.\n";
}

std::string version_text() { return std::string("torvek ") + TORVEK_VERSION + "\n"; }

std::string usage_hint() { return "Try 'torvek --help' for more information.\n"; }

}  // namespace torvek
