// The real binary on a terminal that takes no escape sequences (TERM=dumb
// or no TERM): what reaches the terminal, captured raw from tmux, is the
// plain transcript, the questions in sight as they are answered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/tmux_pane.h"
#include "support/tree.h"

namespace {

class PlainTerminal : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    wmtest::WriteSample(dir.path());
  }
  wmtest::TempDir dir;
};

TEST_P(PlainTerminal, NoEscapeSequenceReachesTheTerminal) {
  wmtest::TmuxPane t(dir.path());
  const std::string raw = dir / "raw.out";
  t.Run("pipe-pane -t t -o 'cat > " + raw + "'");
  t.Start(std::string(GetParam()) + " " + WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("Would you like to continue? [")) << t.Screen();
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :")) << t.Screen();
  t.Type("corvx");
  t.Keys("BSpace");
  t.Type("anta");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("STATUS.DAT located? :")) << t.Screen();
  t.Type("wendmoor");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Convert your message bases? [")) << t.Screen();
  t.Keys("n");
  ASSERT_TRUE(t.WaitFor("EXIT=0", 60)) << t.Screen();
  t.Run("pipe-pane -t t");
  const std::string out = wmtest::ReadText(raw);
  ASSERT_NE(out.find("Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21\r\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("The conversion completed with "), std::string::npos) << out;
  // The questions as they were answered, a typed character taken back with
  // a backspace.
  EXPECT_NE(out.find("\r\nWould you like to continue? [Y]\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nWhere is your copy of CORVANTA.DAT located? : corvx\b \banta\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Term, PlainTerminal, ::testing::Values("TERM=dumb", "env -u TERM"));

}  // namespace
