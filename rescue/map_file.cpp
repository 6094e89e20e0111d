/*
 * Reads a rescue map from a path, and writes one under comment lines that give the command line
 * and times. A read hands its problem back in the result, but a failed image sync leaves
 * save_rescue_map as a raised Failure. The text built whole and the text written in pieces share
 * the same comment lines.
 */
#include "rescue/map_file.h"

#include <cerrno>
#include <ctime>

#include "platform/base/escaped_text.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/map_text.h"
#include "platform/disk/plain_file.h"

namespace torvek {

MapFileRead read_map_file(const std::string& path, const char* what) {
  // Absent only when both checks agree that nothing has that name; otherwise the read below goes
  // on and gives its own problem.
  if (path_error(path) == ENOENT && node_kind(path) == NodeKind::none) return {std::nullopt, true, ""};
  const PlainRead read = read_plain_file(path, std::string("cannot read the ") + what, largest_map_bytes);
  if (!read.text) return {std::nullopt, false, read.problem};
  MapParse parsed = parse_map_text(*read.text);
  // `what` names the map in both messages: "mapfile" gives "the mapfile PATH is no rescue map:
  // ...".
  if (!parsed.map) return {std::nullopt, false, std::string("the ") + what + " " + path + " is no rescue map: " + parsed.error};
  return {std::move(parsed.map), false, ""};
}

std::string map_local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  // The format takes 19 characters and the closing null for a four-digit year.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

namespace {

// The current time is taken anew at each call, while the start time stays as the header holds it.
std::vector<std::string> map_comments(const MapHeader& header) {
  std::vector<std::string> comments{"Mapfile. Created by torvek " TORVEK_VERSION,
                                    "Command line: " + escaped_line(header.command_line)};
  if (!header.source.empty()) comments.push_back(escaped_line(header.source));
  comments.push_back("Start time:   " + header.started);
  comments.push_back("Current time: " + map_local_time());
  return comments;
}

}  // namespace

std::string rescue_map_text(const RescueMap& map, const MapHeader& header) { return map_text(map, map_comments(header)); }

void write_map_file(HeldFile& mapfile, const RescueMap& map, const MapHeader& header) {
  // In pieces: a map of a million blocks never stands whole as text.
  const std::vector<std::string> comments = map_comments(header);
  mapfile.replace([&](const TextSink& sink) { write_map_text(map, comments, sink); });
}

void save_rescue_map(ImageFile& image, HeldFile& mapfile, const RescueMap& map, const MapHeader& header) {
  // A failed sync raises before the map is touched, so the map file keeps its earlier text.
  image.sync();
  write_map_file(mapfile, map, header);
}

}  // namespace torvek
