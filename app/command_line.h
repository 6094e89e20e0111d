// The command line: LETTER=PATH arguments that map drive letters to images,
// block devices and directories (and --report FILE), `dump` and its
// options, or --help / --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/dump_options.h"
#include "app/files_options.h"
#include "app/mount_options.h"
#include "app/rescue_options.h"
#include "platform/base/exit_status.h"
#include "platform/disk/drive_map.h"

namespace torvek {

enum class Action { run, dump, rescue, files, recover, mount, help, version, refuse };

struct CommandLine {
  Action action = Action::run;
  DriveMap map;        // for Action::run
  std::string report;  // for Action::run: where the map of every read goes, "" for none
  bool text_only = false;  // for Action::run: --text
  bool split = false;      // for Action::run: --split
  DumpOptions dump;    // for Action::dump
  RescueOptions rescue;  // for Action::rescue
  FilesOptions files;    // for Action::files
  RecoverOptions recover;  // for Action::recover
  MountOptions mount;    // for Action::mount
  std::string error;   // for Action::refuse: one line, without the program name
  std::string help_form;  // for Action::help: the form whose help is asked ("dump"), "" for all
};

// `args` without the program name; `cwd` is where drive C points by default.
CommandLine parse_command_line(const std::vector<std::string>& args, const std::string& cwd);

// --help: every form's usage, options and exit statuses.
std::string usage_text();
// `torvek FORM --help`: that form's own; all of them for "".
std::string usage_text(std::string_view form);
std::string version_text();
// The line after an error on standard error.
std::string usage_hint();

}  // namespace torvek
