/*
 * Words failures for a person and puts a read's map at its report name. Both writers hand the held
 * file's replace a callback that gets a text sink: the in-progress one sends one ready text, the
 * final one has the report's text written to the sink from the header and the map.
 */
#include "app/read_report_file.h"

#include "platform/disk/atomic_file.h"

namespace torvek {

namespace {

// Numbers without a case here become "failure"; the number that failure_text appends then tells
// them apart.
const char* description_of(int number) {
  switch (number) {
    case err::disk_full:
      return "disk full";
    case err::permission_denied:
      return "permission denied";
    case err::path_file_access_error:
      return "the file cannot be written";
    case err::path_not_found:
      return "path not found";
    case err::device_io_error:
      return "input/output error";
    case err::too_many_files:
      return "too many open files";
    case err::device_unavailable:
      return "device not available";
    case err::disk_not_ready:
      return "no medium in the drive";
    case err::disk_media_error:
      return "unrecognised disk";
    case err::file_not_found:
      return "file not found";
    case err::file_already_open:
      return "file already open";
    default:
      return "failure";
  }
}

}  // namespace

std::string failure_text(const Failure& failure) {
  if (!failure.host_reason().empty()) return failure.host_reason();
  return std::string(description_of(failure.number())) + " (error " + std::to_string(failure.number()) + ")";
}

// Works on the text alone: "maps/a.txt" gives "maps", "/a.txt" gives "/" rather than an empty
// name, and "a.txt" gives ".".
std::string map_scratch_folder(const std::string& report) {
  const std::size_t slash = report.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : report.substr(0, slash);
}

void write_read_report(HeldFile& report, const ReportHeader& header, ReadMap& map) {
  report.replace([&](const TextSink& sink) { write_report_text(header, map, sink); });
}

void write_in_progress_report(HeldFile& report, const ReportHeader& header) {
  report.replace([&](const TextSink& sink) { sink(in_progress_report_text(header)); });
}

}  // namespace torvek
