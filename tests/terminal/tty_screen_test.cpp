// The real binary in tmux with its output sent elsewhere: the screen is
// drawn on the terminal (the questions in sight, the keys typed there) and
// the transcript goes to the file or pipe; notices reach the standard error
// only when it is not that terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/tmux_pane.h"

namespace {

class TtyScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  wmtest::TempDir dir;
};

TEST_F(TtyScreen, OutputToAFileOrAPipeWithTheQuestionsOnTheTerminal) {
  for (const char* redirect : {" > run.txt", " | cat > run.txt"}) {
    SCOPED_TRACE(redirect);
    wmtest::RemoveTree(dir / "run.txt");
    wmtest::TmuxPane t(dir.path());
    t.Start(std::string(WM2CV_BINARY) + redirect);
    // Every question shows on the terminal and takes its key there.
    ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
    ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]")) << t.Screen();
    t.Keys("n");
    ASSERT_TRUE(t.WaitFor("it up!", 60)) << t.Screen();
    ASSERT_TRUE(t.PageToTheEnd()) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("The conversion completed with"), std::string::npos) << screen;
    const std::string out = wmtest::ReadText(dir / "run.txt");
    EXPECT_NE(out.find("Would you like to continue? [Y]\n\nWhere is your copy of CORVANTA.DAT "
                       "located? : corvanta\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Convert your message bases? [N]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("it up!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
  }
}

TEST_F(TtyScreen, ARuntimeErrorReachesTheStandardErrorOnlyWhenItIsNotTheScreen) {
  ASSERT_EQ(symlink("/dev/full", (dir / "corvanta/data/STRING.DAT").c_str()), 0);
  const std::string report = "Runtime error 101 at write corvanta\\data\\STRING.DAT: No space left on device";
  const std::string outside = "corvanta\\data\\STRING.DAT is a symbolic link to /dev/full, outside both installations.";
  const struct {
    const char* redirect;
    bool toErrFile;
  } cases[] = {{"", false}, {" > run.txt", false}, {" 2> err.txt", true}, {" > run.txt 2> err.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    wmtest::RemoveTree(dir / "err.txt");
    wmtest::TmuxPane t(dir.path());
    t.Start(std::string(WM2CV_BINARY) + c.redirect);
    ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
    ASSERT_TRUE(t.WaitFor("EXIT=101", 30)) << t.Screen();
    // On the terminal once: drawn by the screen, not written again.
    EXPECT_EQ(wmtest::CountOf(t.Screen(), "Runtime error 101"), 1u) << t.Screen();
    EXPECT_NE(t.Screen().find(report), std::string::npos) << t.Screen();
    // After the warning that the link leads out of both installations.
    const std::string host = " (" + dir.path() + "/corvanta/data/STRING.DAT)\n";
    // The way out follows the report, on the screen and in whole lines on
    // the standard error.
    EXPECT_EQ(wmtest::CountOf(t.Screen(), "What to do: free space on the target's file system."), 1u)
        << t.Screen();
    const std::string wayOut =
        "What to do: free space on the target's file system.\n"
        "State: 0 of 13 steps completed; the Corvanta installation is now partly converted; the Wendmoor "
        "installation is untouched. Running the conversion again once this is mended starts over and is "
        "safe.\n";
    EXPECT_EQ(wmtest::ReadText(dir / "err.txt"),
              c.toErrFile ? outside + host + report + host + wayOut : "");
  }
}

TEST_F(TtyScreen, TooSmallATerminalIsRefusedWithTheOutputInAFile) {
  wmtest::TmuxPane t(dir.path(), 70, 24);
  t.Start(std::string(WM2CV_BINARY) + " > run.txt");
  ASSERT_TRUE(t.WaitFor("EXIT=1")) << t.Screen();
  EXPECT_NE(t.Screen().find("at least 80 columns and 24 rows"), std::string::npos) << t.Screen();
  EXPECT_EQ(wmtest::ReadText(dir / "run.txt"), "");
}

}  // namespace
