// The one rule for every name torvek reads or writes whole as a file of
// its own (a rescue's IMAGE and MAPFILE, --map, --report): the name is
// absent or a regular file. Its folder is opened once and held, and the
// name is looked at and opened relative to that descriptor, with
// O_NOFOLLOW and O_NONBLOCK, so that a symbolic link, a device node, a
// FIFO or a socket in its place is refused before a byte is read or
// written, never followed, waited on or replaced, and a folder swapped
// after the check redirects nothing. Reads of a whole file are bounded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

namespace torvek {

// A map's text is read whole; a disk's map of millions of bad areas is
// far below this, /dev/zero or a runaway file is not.
inline constexpr std::size_t largest_map_bytes = std::size_t{256} << 20;

struct NameInFolder {
  UniqueFd folder;   // the folder the name lies in, held
  std::string leaf;  // the name in it
  std::string path;  // as given, for a person
  int error = 0;     // errno when the folder could not be opened
};

// Opens the folder `path` lies in, as the path gives it (links on the way
// are followed; the last part never is).
NameInFolder name_in_folder(const std::string& path);

// What the name is, itself: "" when it is absent or a regular file, else
// what it is instead, for the caller's line ("a symbolic link", "a
// device", "a FIFO", "a socket", "a directory").
std::string plain_name_problem(int folder, const std::string& leaf);
std::string plain_name_problem(const std::string& path);

struct PlainOpen {
  UniqueFd fd;
  bool created = false;
  int error = 0;        // errno, when fd is not valid and problem is ""
  std::string problem;  // a name that is not a regular file: what it is
};

// Opens the regular file `leaf` in `folder` with `flags` (O_RDONLY,
// O_RDWR...), and creates it with `create_mode` when it is absent and a
// mode is given (exclusively: a name that appears meanwhile is opened
// again, not replaced). O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC are added; the
// descriptor is blocking again once it is known to be a regular file.
PlainOpen open_plain(int folder, const std::string& leaf, int flags, std::optional<mode_t> create_mode = {});

struct PlainText {
  std::optional<std::string> text;
  int error = 0;  // errno when there is no text; EFBIG past the limit
};

// The whole of the regular file open at `fd`, from its start, at most
// `limit` bytes.
PlainText read_plain_text(int fd, std::size_t limit);
// The same text handed to `piece` as it is read, never held whole; 0, the
// errno of a failed read, or EFBIG past `limit`. A piece answered false
// ends the reading there (0).
int read_plain_pieces(int fd, std::size_t limit, const std::function<bool(std::string_view)>& piece);

struct PlainRead {
  std::optional<std::string> text;
  std::string problem;  // "the map m.map: it is a FIFO, not a regular file", "...: No such file or directory"
};

// The whole regular file at `path` by the rule above; `what` names it in
// the problem ("the map").
PlainRead read_plain_file(const std::string& path, const std::string& what, std::size_t limit);

// The mode new files get: 0666 less the umask.
mode_t new_file_mode();

}  // namespace torvek
