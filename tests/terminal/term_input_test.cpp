// Reading the terminal's input: bytes as they come, a wait that ends when
// its time is up, and the end of the input when the other side is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/terminal/term_input.h"
#include "tests/support/skip.h"

namespace {

using torvek::read_terminal;

TEST(TermInput, GivesWhatWasWrittenAndNothingWhileNothingComes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto in = read_terminal(fds[0], 0);
  EXPECT_EQ(in.bytes, "");
  EXPECT_FALSE(in.gone);
  in = read_terminal(fds[0], 20);  // a wait that runs out
  EXPECT_EQ(in.bytes, "");
  EXPECT_FALSE(in.gone);
  ASSERT_EQ(write(fds[1], "\033OPx", 4), 4);
  in = read_terminal(fds[0], 0);
  EXPECT_EQ(in.bytes, "\033OPx");
  EXPECT_FALSE(in.gone);
  // The writer goes: what it wrote last still arrives, then the end.
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  close(fds[1]);
  in = read_terminal(fds[0], 0);
  EXPECT_EQ(in.bytes, "y");
  EXPECT_TRUE(read_terminal(fds[0], 0).gone);
  close(fds[0]);
}

TEST(TermInput, ATerminalWhoseOtherSideClosedIsGone) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    return torvek::testing::skip_or_fail("no pseudo-terminal can be opened here");
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_FALSE(read_terminal(slave, 0).gone);
  close(master);
  EXPECT_TRUE(read_terminal(slave, 1000).gone);
  close(slave);
}

}  // namespace
