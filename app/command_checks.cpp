/*
 * Decides whether a command may go on with the paths it was given, and words the refusal if not.
 * The path checks return nothing when they find no problem, and otherwise a Refusal whose line and
 * status refuse hands on. last_within corrects a number with a notice instead of refusing, and
 * output_checked judges the output stream after the writing.
 */
#include "app/command_checks.h"

#include <cerrno>
#include <cstring>

#include "platform/base/exit_status.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/same_disk.h"

namespace torvek {

Refusal failed(std::string line) { return Refusal{exit_failure, std::move(line)}; }

int refuse(const Refusal& refusal, std::ostream& err) {
  err << "torvek: " << refusal.line << '\n';
  return refusal.status;
}

bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

std::optional<Refusal> missing_source(const std::string& source) {
  // Errors other than a missing path, such as EACCES, pass here; source_problem answers them with
  // the failure status instead of the usage one.
  if (const int error = path_error(source); is_missing(error))
    return Refusal{exit_usage, "cannot read " + host_reason(source, error)};
  return std::nullopt;
}

std::optional<Refusal> swapped_names(const std::string& source, const std::string& second) {
  if (kind_of_path(source) != DriveKind::directory) return std::nullopt;
  const DriveKind other = kind_of_path(second);
  // Only a second name that could itself be a source shows that the two were swapped; otherwise
  // the directory is left for source_problem to refuse.
  if (other != DriveKind::image && other != DriveKind::block_device) return std::nullopt;
  return Refusal{exit_usage, "cannot read " + source + ": it is a directory, and " + second + " is a " +
                                 (other == DriveKind::image ? "disk image" : "block device") +
                                 ": the source comes first (" + second + " " + source + ")"};
}

std::optional<Refusal> source_problem(const std::string& source) {
  switch (kind_of_path(source)) {
    case DriveKind::image:
    case DriveKind::block_device:
      return std::nullopt;
    case DriveKind::directory:
      return failed("cannot read " + source + ": it is a directory, not a disk image or a block device");
    // Holds both for a path the host reports an error on and for one that exists but is of another
    // kind; the lines after the switch tell them apart.
    case DriveKind::none:
      break;
  }
  if (const int error = path_error(source); error != 0) return failed("cannot read " + host_reason(source, error));
  return failed("cannot read " + source + ": not a disk image or a block device");
}

std::uint64_t last_within(const std::string& source, std::uint64_t last, std::uint64_t sectors, std::ostream& err) {
  // A --last far past the end would read nothing for hours, and one at the
  // top of the sector numbers would wrap round to sector 0.
  if (sectors == 0 || last < sectors) return last;
  err << "torvek: --last " << last << " is past the end of " << source << "; reading to its last sector, "
      << sectors - 1 << '\n';
  return sectors - 1;
}

namespace {

std::optional<Refusal> shared_problem(const std::string& source, const std::optional<std::string>& shared,
                                      const std::string& written) {
  if (!shared) return std::nullopt;
  // What the two share tells a person why, where a second loop device,
  // a FUSE mount or btrfs hide it.
  const std::string through = *shared != source ? " (both are on " + *shared + ")" : "";
  return failed("cannot write " + written + ": it is on the disk being read, " + source + through);
}

}  // namespace

std::optional<Refusal> on_source_problem(const std::string& source, const std::string& folder,
                                         const std::string& written) {
  return shared_problem(source, shared_disk(source, folder), written);
}

std::optional<Refusal> on_source_problem(const std::string& source, const Backings& read, int folder_fd,
                                         const std::string& written) {
  return shared_problem(source, shared_backing(read, written_onto(folder_fd)), written);
}

int output_checked(std::ostream& out, std::ostream& err, int status, int known_error) {
  // Cleared so that an errno left by an earlier call is not blamed on this flush.
  errno = 0;
  if (out.flush()) return status;
  // The errno the caller kept comes first, since a stream that failed earlier may not set it
  // again; EIO fills in when neither is known.
  const int error = known_error != 0 ? known_error : errno != 0 ? errno : EIO;
  err << "torvek: cannot write to standard output: " << std::strerror(error) << '\n';
  // A status that already tells of a failure or a signal is kept: 130 stays 130.
  return status == exit_ok ? exit_failure : status;
}

}  // namespace torvek
