#include "dump/read_report.h"

namespace torvek {

namespace {

std::string ending(const ReportHeader& h, const ReadRecord& record) {
  std::string where = record.last_sector_done()
                          ? ", after sector " + std::to_string(*record.last_sector_done())
                          : ", before the first sector";
  switch (h.end) {
    case ReadEnd::completed:
      return "completed";
    case ReadEnd::cancelled:
      return "cancelled" + where;
    case ReadEnd::failed:
      return "failed" + where + ": " + h.reason;
  }
  return "";
}

std::string range_text(const ReportHeader& h) {
  std::string text = std::to_string(h.first) + " to " + std::to_string(h.last);
  if (h.first > h.last) text += " (no sectors)";
  return text;
}

std::string run_line(const SectorRun& run) {
  std::string line = std::to_string(run.first) + '\t' + std::to_string(run.last) + '\t' + fate_name(run.fate);
  if (run.fate == SectorFate::kept)
    line += '\t' + output_file_name(run.file_number) + '\t' + std::to_string(run.offset) + '\t' +
            std::to_string(run.bytes);
  return line + '\n';
}

}  // namespace

std::string report_text(const ReportHeader& h, const ReadRecord& record) {
  std::string text = "# torvek read map\n";
  text += "# source: " + h.source + "\n";
  text += "# target: " + h.target + "\n";
  text += "# range: " + range_text(h) + "\n";
  text += std::string("# options: translate ") + (h.translate ? "on" : "off") + ", max-kb " +
          std::to_string(h.max_kilobytes) + "\n";
  text += "# date: " + h.date + "\n";
  text += "# ended: " + ending(h, record) + "\n";
  text += "# counts: " + summary_line(record.counts()) + "\n";
  text += "# first\tlast\tfate\tfile\toffset\tbytes\n";
  for (const SectorRun& run : record.runs()) text += run_line(run);
  return text;
}

}  // namespace torvek
