// Ctrl-C typed on a real terminal (tmux) in the middle of the message pass:
// exit code 130, the terminal back in its normal modes, and nothing of
// either installation damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/big_area.h"
#include "support/tree.h"
#include "support/fixture.h"
#include "support/tmux_pane.h"

namespace {

TEST(TerminalInterrupt, CtrlCInTheMessagePassEndsWith130AndASaneTerminal) {
  if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  wmtest::WriteSample(root);
  wmtest::MakeBigArea(root, "GENERAL");
  const wmtest::Snapshot before = wmtest::TakeSnapshot(root);

  wmtest::TmuxPane p(root);
  p.Start(WM2CV_BINARY);
  ASSERT_TRUE(p.AnswerUpToTheDirectories("corvanta", "wendmoor")) << p.Screen();
  ASSERT_TRUE(p.WaitFor("Convert your message bases? [ ]"));
  p.Keys("y");
  ASSERT_TRUE(p.WaitFor("of [16000] msgs")) << p.Screen();
  p.Keys("C-c");
  ASSERT_TRUE(p.WaitFor("EXIT=130")) << p.Screen();
  const std::string screen = p.Screen();
  // The screen's contents stay, the count stopped short of the end.
  EXPECT_NE(screen.find("General Chat ["), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[16000] of [16000]"), std::string::npos) << screen;

  EXPECT_TRUE(p.TerminalIsSane()) << p.Screen();

  const wmtest::Snapshot now = wmtest::TakeSnapshot(root);
  EXPECT_EQ(wmtest::SourceChanges(before, now, "wendmoor/"), "");
  EXPECT_EQ(now.at("corvanta/CORVANTA.DAT"), before.at("corvanta/CORVANTA.DAT"));
  for (const auto& [path, bytes] : now)
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
}

}  // namespace
