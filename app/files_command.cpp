#include "app/files_command.h"

#include <variant>

#include "app/files_source.h"
#include "files/disk_files.h"
#include "files/file_bytes.h"
#include "files/listed_text.h"
#include "platform/base/exit_status.h"

namespace torvek {

namespace {

const char* state_word(FileState state) { return state == FileState::live ? "live" : "deleted"; }

}  // namespace

int run_files_command(const FilesOptions& o, std::ostream& out, std::ostream& err) {
  std::variant<FilesSource, Refusal> opened = open_files_source(o.source, o.map, err);
  if (const Refusal* r = std::get_if<Refusal>(&opened)) return refuse(*r, err);
  FilesSource& source = std::get<FilesSource>(opened);
  const DiskFiles disk = walk_disk_files(*source.device);
  if (disk.file_systems.empty()) return refuse(failed("no file system found on " + o.source), err);
  out << "# torvek files " << listed_text(o.source) << '\n';
  for (const FileSystemFound& fs : disk.file_systems) {
    out << "# ";
    if (disk.file_systems.size() > 1) out << fs.partition << ": ";
    out << fs.type << ", bytes " << fs.bytes.begin << " to " << fs.bytes.end << '\n';
  }
  out << "# STATE\tSIZE\tMISSING\tPATH\n";
  for (const FoundFile& file : disk.files) {
    const std::vector<ByteRange> missing = source.known_unreadable
                                               ? missing_without_reading(file, source.known_unreadable)
                                               : read_file_bytes(*source.device, file, {}).missing;
    out << state_word(file.state) << '\t' << file.size << '\t' << total_bytes(missing) << '\t'
        << listed_text(partition_path(disk, file)) << '\n';
  }
  for (const WalkProblem& p : disk.problems) {
    std::string where = p.path;
    if (disk.file_systems.size() > 1) where = std::to_string(disk.file_systems[p.file_system].partition) + ":" + where;
    err << "torvek: skipped " << listed_text(where) << ": " << p.what << '\n';
  }
  out << std::flush;
  return exit_ok;
}

}  // namespace torvek
