// The real binary in tmux with a UTF-8 locale: an answer typed in UTF-8 is
// shown a character to a cell (its code-page character, or '?'), the path
// looked for with it too, and Backspace takes back a whole character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/tmux_pane.h"
#include "support/tree.h"

namespace {

TEST(HostTextOnTheScreen, Utf8AnswersAndPathsAndBackspace) {
  if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  wmtest::TmuxPane t(dir.path());
  t.Start(std::string("LC_ALL=C.UTF-8 ") + WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]")) << t.Screen();
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :")) << t.Screen();
  t.Type("n\xc3\xb8pe");  // nøpe: ø is not in the code page
  ASSERT_TRUE(t.WaitFor("located? : n?pe")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("File NOT found")) << t.Screen();
  const std::string failed = t.Screen();
  EXPECT_NE(failed.find("/n?pe/CORVANTA.DAT"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("\xe2\x94\x9c"), std::string::npos) << "no byte of it shown as a character";
  t.Type("corvanta\xc3\xa9");  // é is
  ASSERT_TRUE(t.WaitFor("located? : corvanta\xc3\xa9")) << t.Screen();
  t.Keys("BSpace");
  t.Keys("Enter");
  ASSERT_TRUE(t.AnswerTheSourceAndEnd("wendmoor")) << t.Screen();
  EXPECT_NE(t.Screen().find("EXIT=0"), std::string::npos) << t.Screen();
}

}  // namespace
