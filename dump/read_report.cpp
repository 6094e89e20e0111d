/*
 * Builds the text of a read's map from two sources: the caller's header and the ReadMap's summary
 * and runs. The summary is settled first, because the header block states the end and the counts;
 * the run lines follow in the order the map hands them over. The streaming writer does the work,
 * and the whole-text form only collects its pieces. A read still under way gets the same header
 * block with fixed words for its end and counts.
 */
#include "dump/read_report.h"

#include "dump/dump.h"
#include "dump/progress_texts.h"
#include "platform/base/escaped_text.h"

namespace torvek {

namespace {

// Wide enough for the summary never to be shortened.
constexpr std::size_t summary_width = 1000;
constexpr std::size_t piece_bytes = 64 * 1024;

std::string ending(const ReportHeader& h, const ReadSummary& s) {
  // `next` is one past the last sector done: for a range from 10 to 99, `next` 42 gives "after
  // sector 41", and `next` 10 gives "before the first sector". The second test keeps an empty
  // range from naming a sector.
  const std::string where = s.next > s.range.first && s.range.first <= s.range.last
                                ? ", after sector " + std::to_string(s.next - 1)
                                : ", before the first sector";
  switch (s.end) {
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

std::string range_text(const SectorRange& r) {
  std::string text = std::to_string(r.first) + " to " + std::to_string(r.last);
  if (r.first > r.last) text += " (no sectors)";
  return text;
}

std::string run_line(const SectorRun& run, std::string_view document) {
  std::string line = std::to_string(run.first) + '\t' + std::to_string(run.last) + '\t' + fate_name(run.fate);
  if (run.fate == SectorFate::kept)
    line += '\t' + output_file_name(run.file_number) + '\t' + std::to_string(run.offset) + '\t' +
            std::to_string(run.bytes);
  // The document comes last because it is optional, so the columns before it keep their places.
  if (run.fate == SectorFate::kept && !document.empty()) line += '\t' + escaped_line(document);
  return line + '\n';
}

// Paths and the host's words are outside text: a newline in a name must
// not end a header line and start a line of the map.
std::string header_text(const ReportHeader& h, const std::string& ended, const std::string& counts) {
  const ReadOptions& o = h.options;
  std::string text = "# torvek read map\n";
  text += "# source: " + escaped_line(h.source) + "\n";
  // A rescued image: what its map does not mark finished was unreadable.
  if (!h.map.empty()) text += "# map: " + escaped_line(h.map) + "\n";
  text += "# target: " + escaped_line(h.target) + "\n";
  text += "# range: " + range_text(o.range) + "\n";
  text += std::string("# options: translate ") + (o.translate ? "on" : "off") + ", max-kb " +
          std::to_string(o.max_kilobytes) + (o.text_only ? ", text" : "") + (o.split ? ", split" : "") + "\n";
  text += "# date: " + h.date + "\n";
  text += "# ended: " + escaped_line(ended) + "\n";
  text += "# counts: " + counts + "\n";
  text += "# first\tlast\tfate\tfile\toffset\tbytes\n";
  return text;
}

}  // namespace

void write_report_text(const ReportHeader& header, ReadMap& map, const std::function<void(std::string_view)>& out) {
  ReadSummary summary = map.summary().value_or(ReadSummary{});
  if (!map.summary()) {
    // With `next` at the first sector, a failure here reads "failed, before the first sector: "
    // and the reason.
    summary.range = header.options.range, summary.next = header.options.range.first;
    // A read that failed before its engine told an end never began.
    if (!header.reason.empty()) summary.end = ReadEnd::failed;
  }
  std::string piece = header_text(header, ending(header, summary), summary_line(summary_state(summary), summary_width));
  map.runs([&](const SectorRun& run) {
    piece += run_line(run, map.document_at(run.first));
    // Tested after a whole line is added, so a piece never splits a line and may pass the limit by
    // part of one.
    if (piece.size() < piece_bytes) return;
    out(piece);
    // This reuses the buffer `out` was just shown: a receiver must copy what it wants to keep.
    piece.clear();
  });
  // Sends what is left, the header included when the runs were few; it is empty if the last run
  // just filled a piece.
  out(piece);
}

std::string report_text(const ReportHeader& header, ReadMap& map) {
  std::string text;
  write_report_text(header, map, [&](std::string_view piece) { text += piece; });
  return text;
}

std::string in_progress_report_text(const ReportHeader& header) {
  return header_text(header, "not yet: the read is in progress, or was killed", "none yet");
}

}  // namespace torvek
