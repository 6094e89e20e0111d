/*
 * Prints the listing of one disk in three steps: it opens the source, walks its file systems, then
 * writes a line per file found. A source that does not open or holds no file system is refused
 * before anything goes to `out`. What the walk skipped goes to `err` after the file lines, so
 * `out` holds just headers and records.
 */
#include "app/files_command.h"

#include <variant>

#include "app/files_source.h"
#include "files/disk_files.h"
#include "files/file_bytes.h"
#include "files/listed_text.h"
#include "platform/base/exit_status.h"

namespace torvek {

namespace {

constexpr std::size_t lines_piece = 64 * 1024;

const char* state_word(FileState state) { return state == FileState::live ? "live" : "deleted"; }

}  // namespace

std::string file_line(const DiskFiles& disk, const FoundFile& file, const std::vector<ByteRange>& missing) {
  std::string line = state_word(file.state);
  line += '\t' + std::to_string(file.size) + '\t' + std::to_string(total_bytes(missing)) + '\t';
  // The path is escaped because a tab or line break in a name would break up the record.
  line += listed_text(partition_path(disk, file));
  line += '\n';
  return line;
}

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
  // The lines go out in pieces of many: a stream's every << costs more
  // than the line's work.
  std::string lines;
  for (const FoundFile& file : disk.files) {
    // An image's gaps come from its map and its length, so no file content is read for them. A
    // block device can tell only by reading, so there the file is read just to learn its missing
    // ranges.
    const std::vector<ByteRange> missing = source.known_unreadable
                                               ? missing_without_reading(file, source.known_unreadable)
                                               : read_file_bytes(*source.device, file, {}).missing;
    lines += file_line(disk, file, missing);
    if (lines.size() >= lines_piece) {
      out << lines;
      lines.clear();
    }
  }
  out << lines;
  for (const WalkProblem& p : disk.problems) {
    std::string where = p.path;
    // With a single file system the partition number is left out, as in the header lines.
    if (disk.file_systems.size() > 1) where = std::to_string(disk.file_systems[p.file_system].partition) + ":" + where;
    err << "torvek: skipped " << listed_text(where) << ": " << p.what << '\n';
  }
  // Buffered bytes can fail as late as the flush, so the stream is tested after it.
  out << std::flush;
  // A listing that did not reach its reader (a full disk, a pipe closed
  // early) is no listing.
  if (!out) return refuse(failed("cannot write the listing to standard output"), err);
  return exit_ok;
}

}  // namespace torvek
