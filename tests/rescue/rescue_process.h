// `torvek rescue` run as a script runs it: the real binary, standard input
// from /dev/null, its output into files, its exit status; and the files it
// leaves, read back.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/rescue_map.h"
#include "tests/support/torvek_process.h"

namespace torvek::testing {

class TempDir;

class RescueProcess {
 public:
  // Starts `torvek FORM ARGS...`: `torvek rescue` unless told otherwise.
  RescueProcess(const TempDir& dir, std::vector<std::string> args, const std::string& form = "rescue");
  pid_t pid() const { return process_.pid(); }
  // Waits for the end: the exit status, or 128 plus the signal that killed it.
  int status() { return process_.status(); }
  std::string out_text() const { return process_.out(); }
  std::string err_text() const { return process_.err(); }

 private:
  TorvekProcess process_;
};

// Runs to the end; the exit status.
int run_rescue(const TempDir& dir, const std::vector<std::string>& args);

// The map file read back; fails the test when it does not parse.
RescueMap read_map(const std::string& path);

// Sectors the map calls bad.
std::set<std::uint64_t> bad_sectors_of(const RescueMap& map);

// Whether every byte the map marks finished is the source's own in the image.
bool finished_bytes_match(const RescueMap& map, const std::string& source, const std::string& image);

// Sectors of 512 bytes from `first` to `last`, both in.
std::set<std::uint64_t> sector_run(std::uint64_t first, std::uint64_t last);

// Bytes that differ from sector to sector, none of them a run of one value.
std::string disk_bytes(std::size_t size, unsigned seed);

}  // namespace torvek::testing
