// The keys earlier units used: never a no for a key given; within the
// table's budget a no for every other key; past it, with a million keys,
// a yes for another key only now and then.
#include "platform/run/seen_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Key(int k) { return "/srv/bbs/files/area" + std::to_string(k) + "/LISTING.DIR"; }

struct Size {
  int keys;
  int mostWrongPer10000;  // of as many keys never given
};

class SeenKeysOfSize : public ::testing::TestWithParam<Size> {};

TEST_P(SeenKeysOfSize, NoForNoKeyGivenAndRarelyYesForAnother) {
  const Size& s = GetParam();
  wm::SeenKeys seen;
  EXPECT_FALSE(seen.MayHave(Key(0)));
  for (int k = 0; k < s.keys; ++k) seen.Add(Key(k));
  int missed = 0;
  for (int k = 0; k < s.keys; ++k) missed += !seen.MayHave(Key(k));
  EXPECT_EQ(missed, 0);
  int wrong = 0;
  for (int k = s.keys; k < s.keys + 10000; ++k) wrong += seen.MayHave(Key(k));
  EXPECT_LE(wrong, s.mostWrongPer10000);
}

INSTANTIATE_TEST_SUITE_P(WithinAndPastTheBudget, SeenKeysOfSize,
                         ::testing::Values(Size{1, 0}, Size{3000, 0}, Size{60000, 0},
                                           Size{1000000, 500}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.keys) + "Keys";
                         });

}  // namespace
