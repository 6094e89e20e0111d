/*
 * Sorts errno values passed in by the caller into the program's error numbers, with one switch as
 * the common table behind both mappings.
 */
#include "platform/disk/host_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/base/failure.h"

namespace torvek {

int error_number_for(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
      return err::disk_full;
    case EROFS:
    case EACCES:
    case EPERM:
      return err::permission_denied;
    case ENOMEDIUM:
      return err::disk_not_ready;
    case ENXIO:
    case ENODEV:
      return err::device_unavailable;
    case EIO:
      return err::device_io_error;
    case ENOENT:
    case ENOTDIR:
      return err::path_not_found;
    case EMFILE:
    case ENFILE:
      return err::too_many_files;
    default:
      // Any errno without a case ends here, even 0, so call this only after a failure.
      return err::path_file_access_error;
  }
}

int file_access_error_for(int errnum) {
  // Caught before the shared switch, which would answer permission_denied for both; EROFS still
  // goes through to it.
  if (errnum == EACCES || errnum == EPERM) return err::path_file_access_error;
  return error_number_for(errnum);
}

std::string host_reason(const std::string& path, int errnum) { return path + ": " + std::strerror(errnum); }

// EIO is absent: a single bad sector gives it too.
bool source_is_gone(int errnum) {
  return errnum == ENOTCONN || errnum == ECONNABORTED || errnum == ENODEV || errnum == ENXIO || errnum == ENOMEDIUM ||
         errnum == ESHUTDOWN;
}

}  // namespace torvek
