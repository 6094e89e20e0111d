// Host failures (errno values) turned into the program's error numbers.
#pragma once

namespace torvek {

// The error number for a failed host disk or file operation.
int error_number_for(int errnum);

// The same for opening a file for writing or deleting one, where a refusal
// of access is a file access error (75) rather than a write-protected
// medium; a read-only file system still gives 70.
int file_access_error_for(int errnum);

}  // namespace torvek
