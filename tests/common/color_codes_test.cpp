/*
 * Runs a table of texts through StripColorCodes, which drops each caret or 0x03 byte with the one
 * character after it, or alone at the end of the text.
 */
#include "common/color_codes.h"

#include <gtest/gtest.h>

namespace {

struct StripCase {
  std::string in, out;
};

class StripColorCodesTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripColorCodesTest, DropsEachCodeWithItsFollower) {
  EXPECT_EQ(wm::StripColorCodes(GetParam().in), GetParam().out);
}

// The literal is split before "1Mail" since a hex escape would take the 1 as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, StripColorCodesTest,
    ::testing::Values(StripCase{"", ""}, StripCase{"^4Hi^5!", "Hi!"},
                      StripCase{"General Chat", "General Chat"},
                      StripCase{"ends in a caret^", "ends in a caret"},
                      StripCase{"^^x", "x"},  // the first caret removes the second
                      StripCase{"\x03\x04" "Net\x03" "1Mail", "NetMail"},
                      StripCase{"\x03", ""}, StripCase{"^1^2\x03\x05", ""},
                      StripCase{std::string("a\0b", 3), std::string("a\0b", 3)}));

}  // namespace
