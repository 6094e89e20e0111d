#include "dump/read_report.h"

#include "dump/progress_texts.h"

namespace torvek {

namespace {

// Wide enough for the summary never to be shortened.
constexpr std::size_t summary_width = 1000;

std::string ending(const ReportHeader& h, const ReadRecord& record) {
  const DumpState& state = record.state();
  const std::string where = state.next > state.first && state.first <= state.last
                                ? ", after sector " + std::to_string(state.next - 1)
                                : ", before the first sector";
  switch (h.end) {
    case ReadEnd::completed:
      return "completed";
    case ReadEnd::cancelled:
      return "cancelled" + where;
    case ReadEnd::target_full:
      return "stopped" + where + ": no room on the target for the next file";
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
          std::to_string(h.max_kilobytes) + (h.text_only ? ", text" : "") + (h.split ? ", split" : "") + "\n";
  text += "# date: " + h.date + "\n";
  text += "# ended: " + ending(h, record) + "\n";
  text += "# counts: " + summary_line(record.state(), summary_width) + "\n";
  text += "# first\tlast\tfate\tfile\toffset\tbytes\n";
  for (const SectorRun& run : record.runs()) text += run_line(run);
  return text;
}

}  // namespace torvek
