// Host failures (errno values) turned into the program's error numbers.
#pragma once

#include <string>

namespace torvek {

// The error number for a failed host disk or file operation.
int error_number_for(int errnum);

// The same for opening a file for writing or deleting one, where a refusal
// of access is a file access error (75) rather than a write-protected
// medium; a read-only file system still gives 70.
int file_access_error_for(int errnum);

// Whether a read failed because the disk itself is gone, not a sector of
// it: the server of a FUSE source died (ENOTCONN, ECONNABORTED for a read
// it left unanswered), the device was unplugged
// or its medium taken out (ENODEV, ENXIO, ENOMEDIUM, ESHUTDOWN). Nothing
// read after it says anything about the sectors.
bool source_is_gone(int errnum);

// "/dev/sdb: Permission denied": the host's words and the path they are about.
std::string host_reason(const std::string& path, int errnum);

}  // namespace torvek
