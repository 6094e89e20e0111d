/*
 * Checks how two functions turn a host errno into an error number. One parameterised test runs
 * once for each row of the table, and a row holds the errno and the number expected of either
 * function.
 */
#include "platform/disk/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace torvek {
namespace {

struct ErrnoCase {
  int errnum;
  int general;      // error_number_for
  int file_access;  // file_access_error_for
};

class HostErrorsTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(HostErrorsTest, MapsToTheErrorNumbers) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(error_number_for(c.errnum), c.general) << "errno " << c.errnum;
  EXPECT_EQ(file_access_error_for(c.errnum), c.file_access) << "errno " << c.errnum;
}

// The two part only at EACCES and EPERM, 70 in general and 75 for file access; ELOOP, EISDIR and
// EBUSY are 75 in both.
INSTANTIATE_TEST_SUITE_P(Cases, HostErrorsTest,
                         ::testing::Values(ErrnoCase{ENOSPC, 61, 61}, ErrnoCase{EDQUOT, 61, 61},
                                           ErrnoCase{EROFS, 70, 70}, ErrnoCase{EACCES, 70, 75},
                                           ErrnoCase{EPERM, 70, 75}, ErrnoCase{ENOMEDIUM, 71, 71},
                                           ErrnoCase{ENXIO, 68, 68}, ErrnoCase{ENODEV, 68, 68},
                                           ErrnoCase{EIO, 57, 57}, ErrnoCase{ENOENT, 76, 76},
                                           ErrnoCase{EMFILE, 67, 67}, ErrnoCase{ENFILE, 67, 67},
                                           ErrnoCase{ELOOP, 75, 75}, ErrnoCase{EISDIR, 75, 75},
                                           ErrnoCase{EBUSY, 75, 75}));

}  // namespace
}  // namespace torvek
