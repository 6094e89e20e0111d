// Error numbers and the exception that carries one from a failing service
// to the program's error trap.
#pragma once

#include <exception>
#include <string>

namespace torvek {

namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int out_of_memory = 7;
inline constexpr int division_by_zero = 11;
inline constexpr int type_mismatch = 13;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

// A failed service operation. Services never return failure codes; they
// throw this, and the program's trap decides how to go on.
// A failure may carry the host's own words for it, with the path it
// concerns ("/dev/sdb: Permission denied"), for the user to act on.
class Failure : public std::exception {
 public:
  explicit Failure(int number, std::string host_reason = {});
  int number() const noexcept { return number_; }
  const std::string& host_reason() const noexcept { return host_reason_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int number_;
  std::string host_reason_;
  std::string text_;
};

[[noreturn]] void raise_failure(int number);
[[noreturn]] void raise_failure(int number, std::string host_reason);

}  // namespace torvek
