/*
 * Checks the way from a packed six-byte date to its fields and on to a 32-bit Unix time, and the
 * leap year rule. Conversions are compared as unsigned bit patterns, so times before 1970 and past
 * January 2038 fit one table.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

namespace {

using wm::DateTimeRec;

struct DateCase {
  DateTimeRec date;
  std::uint32_t bits;  // the i32 result's bit pattern
};

class ToUnixDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ToUnixDateTest, GivesStandardUnixTime) {
  EXPECT_EQ(std::uint32_t(wm::ToUnixDate(GetParam().date)), GetParam().bits);
}

// 1 March 1968 lies 671 days before 1970, hence -671 * 86400 = -57974400. The 2038 row is the
// first second past the signed range, where the pattern becomes 0x80000000.
INSTANTIATE_TEST_SUITE_P(
    Dates, ToUnixDateTest,
    ::testing::Values(
        DateCase{{1970, 1, 1, 0, 0, 0}, 0},
        DateCase{{1992, 6, 15, 13, 45, 30}, 708615930},
        DateCase{{2000, 2, 29, 23, 59, 59}, 951868799},
        DateCase{{1969, 12, 31, 23, 59, 59}, std::uint32_t(-1)},
        DateCase{{1968, 3, 1, 0, 0, 0}, std::uint32_t(-57974400)},
        DateCase{{2038, 1, 19, 3, 14, 8}, 0x80000000u},
        // 2100 is no leap year: 1 March follows 28 February.
        DateCase{{2100, 3, 1, 0, 0, 0}, std::uint32_t(4107542400ull)},
        // Days past the month's end and hours past 23 add their full multiples.
        DateCase{{1970, 1, 32, 0, 0, 0}, 31u * 86400},
        DateCase{{1970, 1, 1, 31, 63, 63}, 31u * 3600 + 63 * 60 + 63},
        // Month or day out of range give 0.
        DateCase{{1992, 0, 15, 1, 2, 3}, 0}, DateCase{{1992, 13, 15, 1, 2, 3}, 0},
        DateCase{{1992, 6, 0, 1, 2, 3}, 0}));

// 1900 and 2100 divide by 100 but not by 400, so they are common years; 2000 divides by 400 and is
// a leap year.
TEST(IsLeapYear, FollowsTheGregorianRule) {
  EXPECT_TRUE(wm::IsLeapYear(1968));
  EXPECT_TRUE(wm::IsLeapYear(2000));
  EXPECT_FALSE(wm::IsLeapYear(1900));
  EXPECT_FALSE(wm::IsLeapYear(2100));
  EXPECT_FALSE(wm::IsLeapYear(1999));
}

TEST(UnpackDateTime, DecodesTheWorkedExample) {
  const wm::Byte packed[6] = {0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00};
  DateTimeRec d = wm::UnpackDateTime(packed);
  EXPECT_EQ(d.year, 1992);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.hour, 13);
  EXPECT_EQ(d.minute, 45);
  EXPECT_EQ(d.second, 30);
  EXPECT_EQ(wm::ToUnixDate(d), 708615930);
}

// Years count from 1800, up to 1800 + 32767 = 34567. Both extremes convert to 0 because their
// months, 0 and 15, are out of range, not because they fall on 1 January 1970.
TEST(UnpackDateTime, ZeroBytesAndAllOnes) {
  const wm::Byte zero[6] = {};
  DateTimeRec z = wm::UnpackDateTime(zero);
  EXPECT_EQ(z.year, 1800);
  EXPECT_EQ(z.month + z.day + z.hour + z.minute + z.second, 0);
  EXPECT_EQ(wm::ToUnixDate(z), 0);

  const wm::Byte ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  DateTimeRec o = wm::UnpackDateTime(ones);
  EXPECT_EQ(o.year, 1800 + 255 * 128 + 127);
  EXPECT_EQ(o.month, 15);
  EXPECT_EQ(o.day, 31);
  EXPECT_EQ(o.hour, 31);
  EXPECT_EQ(o.minute, 63);
  EXPECT_EQ(o.second, 63);
  EXPECT_EQ(wm::ToUnixDate(o), 0);  // month 15
}

}  // namespace
