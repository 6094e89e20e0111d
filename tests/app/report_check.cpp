/*
 * Parses the text of a report into header entries and runs of sectors, then checks the runs
 * against the disk image. The runs are walked in order, each having to start where the last one
 * ended. For each sector the fate is worked out again from the image, and for kept runs the
 * expected bytes are compared with the output file at the stated offset. The first mismatch ends
 * the check and is returned as text; an empty string means that all agreed.
 */
#include "tests/app/report_check.h"

#include <sstream>

#include "tests/fixtures/floppy_image.h"

namespace torvek::testing {

namespace {

enum class Truth { kept, empty, unreadable };

const char* name_of(Truth t) { return t == Truth::kept ? "kept" : t == Truth::empty ? "empty" : "unreadable"; }

std::string sector_of(const DiskTruth& disk, std::uint64_t n) {
  const std::uint64_t at = n * 512;
  return at >= disk.image.size() ? std::string() : disk.image.substr(at, 512);
}

Truth truth_of(const DiskTruth& disk, std::uint64_t n) {
  const std::string s = sector_of(disk, n);
  // A sector wholly past the end of the image comes back empty and counts as unreadable, just like
  // one listed as bad.
  if (disk.unreadable.count(n) != 0 || s.empty()) return Truth::unreadable;
  if (s == std::string(511, ' ') + '\0') return Truth::empty;
  return s.find_first_not_of(s[0]) == std::string::npos ? Truth::empty : Truth::kept;
}

std::string written_bytes(const DiskTruth& disk, std::uint64_t n) {
  std::string out;
  for (char ch : sector_of(disk, n)) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (disk.translate) b &= 0x7F;
    if (b != 26) out += static_cast<char>(b);
  }
  return out;
}

std::string where(const ReportLine& l) {
  return "line " + std::to_string(l.first) + "-" + std::to_string(l.last) + " " + l.fate + ": ";
}

std::string check_line(const ReportLine& l, const DiskTruth& disk, std::map<std::string, std::string>& files) {
  std::string expected;
  for (std::uint64_t n = l.first; n <= l.last; ++n) {
    const Truth t = truth_of(disk, n);
    // A stopped sector was read to be kept, and its bytes never reached the file.
    const bool stopped_keeper = l.fate == "stopped" && t == Truth::kept;
    if (name_of(t) != l.fate && !stopped_keeper)
      return where(l) + "sector " + std::to_string(n) + " is " + name_of(t);
    if (t == Truth::kept && !stopped_keeper) expected += written_bytes(disk, n);
  }
  if (l.fate != "kept") return "";
  // Each output file is loaded at its first kept run and reused, since several runs can lie in the
  // same file.
  if (files.count(l.file) == 0) files[l.file] = fixtures::read_file(disk.target + "/" + l.file);
  const std::string& file = files[l.file];
  if (l.bytes != expected.size()) return where(l) + "says " + std::to_string(l.bytes) + " bytes, the disk " +
                                         std::to_string(expected.size());
  // The size is tested first because compare throws when the offset is past the end of the file.
  if (l.offset + expected.size() > file.size() || file.compare(l.offset, expected.size(), expected) != 0)
    return where(l) + "the bytes at offset " + std::to_string(l.offset) + " of " + l.file + " are not the run's";
  return "";
}

}  // namespace

ParsedReport parse_report(const std::string& text) {
  ParsedReport report;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      const std::size_t colon = line.find(": ");
      // "# ended: completed" has its colon at 7, so the five characters from 2 on give the key
      // "ended" and the rest the value.
      if (colon != std::string::npos) report.header[line.substr(2, colon - 2)] = line.substr(colon + 2);
      continue;
    }
    std::istringstream fields(line);
    ReportLine l;
    // Only a kept run must carry file, offset and byte count; for other fates these keep their
    // defaults.
    if (!(fields >> l.first >> l.last >> l.fate) || (l.fate == "kept" && !(fields >> l.file >> l.offset >> l.bytes))) {
      report.error = line;
      return report;
    }
    report.lines.push_back(l);
  }
  return report;
}

std::string check_report_against_disk(const ParsedReport& report, const DiskTruth& disk, std::uint64_t first,
                                      std::uint64_t last) {
  if (!report.error.empty()) return "not a report line: " + report.error;
  std::uint64_t next = first;
  std::map<std::string, std::string> files;
  for (const ReportLine& l : report.lines) {
    // After a run 0-4 the next must start at 5, which rules out gaps and overlaps. A run with its
    // ends reversed would otherwise pass check_line without a sector being examined.
    if (l.first != next || l.last < l.first) return where(l) + "expected a run from " + std::to_string(next);
    if (std::string why = check_line(l, disk, files); !why.empty()) return why;
    next = l.last + 1;
  }
  // Catches a list that stops early or runs on past the last sector.
  if (next != last + 1) return "the runs end at " + std::to_string(next - 1) + ", not " + std::to_string(last);
  return "";
}

}  // namespace torvek::testing
