// Whether a path given on the command line is there, and the one
// directory a script's read may create for its output.
#pragma once

#include <string>

namespace torvek {

// 0 when `path` names something (a dangling link does not), else the
// host's errno.
int path_error(const std::string& path);

// What `path` itself names, a symbolic link not followed.
enum class NodeKind { none, regular, directory, symbolic_link, device, fifo, socket, other };
NodeKind node_kind(const std::string& path);

// Whether `path` names a directory, or a link to one.
bool is_directory(const std::string& path);

// The process's working directory; "." when the host cannot name it (it
// was removed, or a folder above it cannot be read).
std::string working_directory();

// The directory `path` lies in, as given: "out" -> ".", "a/b/" -> "a",
// "/out" -> "/".
std::string parent_of(const std::string& path);

// Creates the directory `path` (mode 0777 less the umask): 0, or the
// host's errno.
int make_directory(const std::string& path);

// 0 when the host lets this process write in the directory `path` (the
// permission bits, a read-only mount), else the errno that says why not.
int write_error(const std::string& path);

// Whether `path` is a floppy device or lies on one (a folder of a mounted
// diskette): the kernel's floppy driver, by its device number.
bool on_diskette(const std::string& path);

}  // namespace torvek
