// The services that never fail: bit-7 strip and the current drive.
#include <gtest/gtest.h>

#include "platform/disk/disks.h"
#include "platform/disk/host_disks.h"
#include "tests/disk/disk_test_support.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

TEST(StripBit7, ClearsTheTopBitOfEveryByte) {
  // The brace list keeps the leading zero byte; a plain string literal would end there.
  std::string bytes{'\x00', '\x7F', '\x80', '\xC8', '\xFF'};
  strip_bit7(bytes);
  EXPECT_EQ(bytes, (std::string{'\x00', '\x7F', '\x00', '\x48', '\x7F'}));  // 0 127 0 72 127
  std::string empty;
  strip_bit7(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(StripBit7, EveryValueLosesExactly128WhenItHasIt) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  strip_bit7(all);
  // Read back as unsigned char, a byte that kept its top bit shows as 128 or more, not as a
  // negative number. 200 must become 72, while 65 stays 65.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(all[i]), i >= 128 ? i - 128 : i) << i;
}

TEST(CurrentDrive, IsCWhenTheMapSaysSo) {
  testing::TempDir cwd;
  const DriveMapResult r = parse_drive_map({}, cwd.path());
  ASSERT_TRUE(r.map);
  HostDisks disks(*r.map);
  // 67 is the character code of 'C', not a drive index.
  EXPECT_EQ(disks.current_drive(), 67);
}

}  // namespace
}  // namespace torvek
