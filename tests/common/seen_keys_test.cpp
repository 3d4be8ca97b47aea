// The filter of the keys earlier units used: never a no for a key it was
// given, and for keys it was not given, a no nearly always at the sizes of
// a usual board.
#include "common/seen_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Key(int k) { return "/srv/bbs/files/area" + std::to_string(k) + "/LISTING.DIR"; }

TEST(SeenKeys, NeverSaysNoForAKeyItWasGiven) {
  wm::SeenKeys seen;
  for (int k = 0; k < 300000; ++k) seen.Add(Key(k));
  int missed = 0;
  for (int k = 0; k < 300000; ++k) missed += !seen.MayHave(Key(k));
  EXPECT_EQ(missed, 0);
}

TEST(SeenKeys, SaysNoForKeysItWasNotGiven) {
  wm::SeenKeys seen;
  EXPECT_FALSE(seen.MayHave(Key(1)));
  for (int k = 0; k < 5000; ++k) seen.Add(Key(k));
  int wrong = 0;
  for (int k = 5000; k < 10000; ++k) wrong += seen.MayHave(Key(k));
  EXPECT_LE(wrong, 1);
  EXPECT_FALSE(seen.MayHave(""));
}

}  // namespace
