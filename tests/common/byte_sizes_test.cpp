/*
 * Runs one table of byte counts through three formatters: a short rounded size, the full count
 * with its digits grouped in threes, and the two joined. Each row holds the three expected texts,
 * so a single test body checks them for the same number. The units step by 1000, not 1024:
 * 81698369536 reads as 81 GB, where steps of 1024 would give 76.
 */
#include "common/byte_sizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct SizeCase {
  std::int64_t bytes;
  const char* readable;
  const char* exact;
  const char* both;
};

class ByteSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizes, ReadAsAPersonReadsThemWithTheExactCountBeside) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(wm::ReadableSize(c.bytes), c.readable);
  EXPECT_EQ(wm::ExactBytes(c.bytes), c.exact);
  EXPECT_EQ(wm::SizeWithBytes(c.bytes), c.both);
}

// Below 1000 the short and the exact text are equal, and the joined form shows that text once,
// without brackets.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ByteSizes,
    ::testing::Values(
        SizeCase{0, "0 bytes", "0 bytes", "0 bytes"},
        SizeCase{1, "1 byte", "1 byte", "1 byte"},
        SizeCase{999, "999 bytes", "999 bytes", "999 bytes"},
        SizeCase{1000, "1.0 kB", "1 000 bytes", "1.0 kB (1 000 bytes)"},
        SizeCase{4096, "4.0 kB", "4 096 bytes", "4.0 kB (4 096 bytes)"},
        // Rounded down: one decimal up to the tenth below 10, whole units
        // from 10, the next unit only from a whole 1000.
        SizeCase{9999, "9.9 kB", "9 999 bytes", "9.9 kB (9 999 bytes)"},
        SizeCase{10000, "10 kB", "10 000 bytes", "10 kB (10 000 bytes)"},
        SizeCase{999999, "999 kB", "999 999 bytes", "999 kB (999 999 bytes)"},
        SizeCase{1000000, "1.0 MB", "1 000 000 bytes", "1.0 MB (1 000 000 bytes)"},
        SizeCase{5012345, "5.0 MB", "5 012 345 bytes", "5.0 MB (5 012 345 bytes)"},
        SizeCase{183561864, "183 MB", "183 561 864 bytes", "183 MB (183 561 864 bytes)"},
        SizeCase{221642061, "221 MB", "221 642 061 bytes", "221 MB (221 642 061 bytes)"},
        SizeCase{81698369536, "81 GB", "81 698 369 536 bytes", "81 GB (81 698 369 536 bytes)"},
        SizeCase{1500000000000, "1.5 TB", "1 500 000 000 000 bytes",
                 "1.5 TB (1 500 000 000 000 bytes)"},
        SizeCase{std::numeric_limits<std::int64_t>::max(), "9.2 EB", "9 223 372 036 854 775 807 bytes",
                 "9.2 EB (9 223 372 036 854 775 807 bytes)"}),
    [](const ::testing::TestParamInfo<SizeCase>& i) {
      // GoogleTest wants unique names of letters, digits and underscores, so a repeated count or a
      // negative one, with its minus sign, would not do here.
      std::string name = "Bytes";
      name += std::to_string(i.param.bytes);
      return name;
    });

}  // namespace
