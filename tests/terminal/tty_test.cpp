// The start-up checks on the standard streams, against a pseudo-terminal
// of the test's own and against things that are not terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal/tty.h"
#include "tests/support/skip.h"

namespace {

// Owns both ends of a pseudo-terminal pair. A failure at any step of opening leaves slave at -1,
// so a test needs to check only that field.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after the grant and the unlock, so the order matters. An
    // early return still leaves master for the destructor to close.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // ASSERT_EQ returns from this method alone; the calling test records the failure and carries on.
  void set_size(unsigned short rows, unsigned short cols) const {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
  }
};

TEST(Tty, APseudoTerminalIsATerminalWithItsSize) {
  Pty pty;
  if (pty.slave < 0) return torvek::testing::skip_or_fail("no pseudo-terminal can be opened here");
  EXPECT_TRUE(torvek::is_terminal(pty.slave));
  struct Case {
    unsigned short rows, cols;
  };
  // Rows and columns differ in each case, so swapped fields would show: 25 by 80 must not come
  // back as 80 by 25.
  for (const Case c : {Case{25, 80}, Case{24, 132}, Case{60, 79}}) {
    pty.set_size(c.rows, c.cols);
    const auto size = torvek::terminal_size(pty.slave);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->rows, c.rows);
    EXPECT_EQ(size->cols, c.cols);
  }
  // A terminal that does not know its size has none to report.
  pty.set_size(0, 0);
  EXPECT_FALSE(torvek::terminal_size(pty.slave).has_value());
}

TEST(Tty, PipesFilesAndClosedDescriptorsAreNoTerminals) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);
  // /dev/null is a character device, as a terminal is, so the device type alone cannot decide the
  // answer.
  for (int fd : {fds[0], fds[1], null}) {
    EXPECT_FALSE(torvek::is_terminal(fd)) << fd;
    EXPECT_FALSE(torvek::terminal_size(fd).has_value()) << fd;
  }
  close(fds[0]);
  close(fds[1]);
  close(null);
  EXPECT_FALSE(torvek::is_terminal(fds[0]));
  EXPECT_FALSE(torvek::terminal_size(fds[0]).has_value());
}

}  // namespace
