#include "rescue/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/base/unique_fd.h"
#include "platform/disk/atomic_file.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/map_text.h"

namespace torvek {

namespace {

MapFileRead unreadable(const std::string& path, const char* what, int errnum) {
  return {std::nullopt, false, std::string("cannot read the ") + what + " " + host_reason(path, errnum)};
}

}  // namespace

MapFileRead read_map_file(const std::string& path, const char* what) {
  // O_NONBLOCK: a FIFO by that name is refused below, not waited on.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return {std::nullopt, true, ""};
    return unreadable(path, what, errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unreadable(path, what, errno);
  if (!S_ISREG(st.st_mode)) return {std::nullopt, false, std::string("the ") + what + " " + path + " is not a regular file"};
  // What the file held when it was looked at, and no more: a map that
  // grows while it is read is read to that size.
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd.get(), text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(path, what, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  MapParse parsed = parse_map_text(text);
  if (!parsed.map) return {std::nullopt, false, std::string("the ") + what + " " + path + " is no rescue map: " + parsed.error};
  return {std::move(parsed.map), false, ""};
}

std::string map_local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void write_map_file(const std::string& mapfile, const RescueMap& map, const MapHeader& header) {
  write_file_atomically(mapfile, map_text(map, {"Mapfile. Created by torvek " TORVEK_VERSION,
                                                "Command line: " + header.command_line,
                                                "Start time:   " + header.started,
                                                "Current time: " + map_local_time()}));
}

void save_rescue_map(ImageFile& image, const std::string& mapfile, const RescueMap& map, const MapHeader& header) {
  image.sync();
  write_map_file(mapfile, map, header);
}

}  // namespace torvek
