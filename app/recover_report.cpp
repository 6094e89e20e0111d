/*
 * Turns the result of a recovery into text: figures, a one-line summary of them, and a report with
 * one tab-separated row for each file worth telling about. The counts come from the missing ranges
 * and the file states, and the summary built from them also goes into the report's header. Each
 * recovered file refers to its disk entry by index, so both calls need the same DiskFiles the
 * recovery ran on. Nothing is kept between calls.
 */
#include "app/recover_report.h"

#include "files/file_bytes.h"
#include "files/listed_text.h"
#include "platform/base/figure_texts.h"

namespace torvek {

namespace {

const char* state_word(FileState state) { return state == FileState::live ? "live" : "deleted"; }

// "0-511,4096-8191": the first and last byte of each range.
std::string ranges_text(const std::vector<ByteRange>& ranges) {
  std::string text;
  for (const ByteRange& r : ranges) {
    if (!text.empty()) text += ',';
    // `end` is one past the last byte, so a range with begin 4096 and end 8192 prints as
    // 4096-8191.
    text += std::to_string(r.begin) + "-" + std::to_string(r.end - 1);
  }
  return text;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so zero gives "0 files whole".
  return grouped(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RecoverCounts recover_counts(const DiskFiles& disk, const Recovered& recovered) {
  RecoverCounts counts;
  for (const RecoveredFile& r : recovered.files) {
    // The missing ranges alone decide this: a file saved under another name with nothing missing
    // counts as whole, though the report has a row for it.
    const std::uint64_t missing = total_bytes(r.missing);
    (missing == 0 ? counts.whole : counts.damaged) += 1;
    counts.missing_bytes += missing;
    if (disk.files[r.file].state == FileState::deleted) ++counts.deleted;
  }
  return counts;
}

std::string recover_summary(const RecoverCounts& c) {
  return plural(c.whole, "file whole", "files whole") + ", " + grouped(c.damaged) + " damaged, " +
         plural(c.missing_bytes, "byte missing", "bytes missing") + ", " + grouped(c.deleted) + " deleted recovered";
}

std::string recover_report_text(const RecoverReportHeader& h, const DiskFiles& disk, const Recovered& recovered) {
  std::string text;
  text += "# torvek recover\n";
  text += "# source: " + listed_text(h.source) + "\n";
  text += "# folder: " + listed_text(h.directory) + "\n";
  text += "# date: " + h.date + "\n";
  text += "# ended: " + (h.ending.empty() ? std::string("in progress") : listed_text(h.ending)) + "\n";
  text += "# " + recover_summary(recover_counts(disk, recovered)) + "\n";
  text += "# A line for each file that came back damaged (its missing bytes are holes, zeros when read)\n";
  text += "# or under another name, and for each left out:\n";
  text += "# STATE\tSIZE\tMISSING\tPATH\tSAVED AS\tMISSING BYTES (first-last)\n";
  text += "# skipped\tPATH\tWHY\n";
  for (const RecoveredFile& r : recovered.files) {
    const FoundFile& file = disk.files[r.file];
    const std::string path = partition_path(disk, file);
    // With no reserved names this is the place the disk's own path leads to. A root entry that had
    // to give way to one of the program's names therefore differs from its `saved_as` below and
    // gets a row.
    const SavedPlace place = saved_place(disk, file, {});
    std::string plain;
    for (const std::string& f : place.folders) plain += f + "/";
    plain += place.name;
    // A whole file under its expected name is left out. On a disk with one file system, a deleted
    // a/b saved as deleted/a/b has no row if no byte is missing.
    if (r.missing.empty() && r.saved_as == plain) continue;
    text += std::string(state_word(file.state)) + "\t" + std::to_string(file.size) + "\t" +
            std::to_string(total_bytes(r.missing)) + "\t" + listed_text(path) + "\t" + listed_text(r.saved_as) + "\t" +
            ranges_text(r.missing) + "\n";
  }
  for (const WalkProblem& p : disk.problems) {
    std::string path = p.path;
    // With several file systems the same path can occur in more than one, so a problem on
    // partition 2 gets "2:" before its path. The skipped files further down need no such step, as
    // their paths come from partition_path.
    if (disk.file_systems.size() > 1) path = std::to_string(disk.file_systems[p.file_system].partition) + ":" + path;
    text += "skipped\t" + listed_text(path) + "\t" + listed_text(p.what) + "\n";
  }
  for (const SkippedFile& s : recovered.skipped) text += "skipped\t" + listed_text(s.path) + "\t" + listed_text(s.why) + "\n";
  return text;
}

}  // namespace torvek
