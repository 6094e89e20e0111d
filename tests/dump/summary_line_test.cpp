// The summary of a read, worked out by hand for each case.
#include <gtest/gtest.h>

#include "dump/read_record.h"

namespace torvek {
namespace {

// The counts stand in the order kept, empty, unreadable, files, bytes. Sector, file and byte lose
// their plural at exactly 1, and 0 takes the plural. Only the bytes are grouped: 2411269 sectors
// stay without commas, while 999 and 1,000 mark the edge where the first comma appears.
TEST(SummaryLine, CountsInWordsWithTheBytesGroupedByThousands) {
  const struct {
    const char* name;
    DumpCounts counts;
    const char* line;
  } cases[] = {
      {"Typical", {66, 2813, 1, 1, 33792}, "66 sectors kept, 2813 empty, 1 unreadable: 1 file, 33,792 bytes"},
      {"OneOfEach", {1, 1, 1, 1, 1}, "1 sector kept, 1 empty, 1 unreadable: 1 file, 1 byte"},
      {"Nothing", {0, 0, 0, 0, 0}, "0 sectors kept, 0 empty, 0 unreadable: 0 files, 0 bytes"},
      {"JustBelowAThousand", {2, 0, 0, 2, 999}, "2 sectors kept, 0 empty, 0 unreadable: 2 files, 999 bytes"},
      {"AThousand", {2, 0, 0, 2, 1000}, "2 sectors kept, 0 empty, 0 unreadable: 2 files, 1,000 bytes"},
      {"Gigabytes", {2411269, 5, 0, 3349, 1234567890},
       "2411269 sectors kept, 5 empty, 0 unreadable: 3349 files, 1,234,567,890 bytes"},
  };
  // The case's name is printed on a mismatch, as the loop gives them all the same source line.
  for (const auto& k : cases) EXPECT_EQ(summary_line(k.counts), k.line) << k.name;
}

}  // namespace
}  // namespace torvek
