// The real binary's closing report in tmux: paged only after a question
// asked on the terminal and never with --no-pager; q or Ctrl-C at the prompt
// leaves the rest unshown and the run's exit code stands; keys typed before
// the prompt do not page; the log holds the whole summary before the first
// prompt, once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/tmux_pane.h"

namespace {

class SummaryPager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Log() { return wmtest::ReadText(dir / "corvanta/WM2CV.LOG"); }
  wmtest::TempDir dir;
};

const char* const kCompleted = "The conversion completed with";

// The way out of the pager at its first prompt, for the conversion and for
// the rehearsal: either leaves the rest unshown and ends with exit code 0.
struct LeaveCase {
  const char* key;
  bool check;
};

TEST_F(SummaryPager, QOrCtrlCAtThePromptLeavesTheRestAndTheLogHasItAll) {
  const LeaveCase cases[] = {{"q", false}, {"C-c", false}, {"q", true}, {"C-c", true}};
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.check ? " in the rehearsal" : ""));
    wmtest::RemoveTree(dir / "corvanta/WM2CV.LOG");
    wmtest::RemoveTree(dir / "check.log");
    wmtest::TmuxPane t(dir.path());
    t.Start(std::string(WM2CV_BINARY) + (c.check ? " --check --log check.log" : ""));
    ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
    ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]")) << t.Screen();
    t.Keys("n");
    ASSERT_TRUE(t.WaitFor("-- more --", 60)) << t.Screen();
    const std::string last = c.check ? "Verdict: the conversion would complete" : kCompleted;
    if (!c.check) {
      // Before the first prompt: the closing notes and the whole summary.
      const std::string log = Log();
      EXPECT_NE(log.find("Special Note:"), std::string::npos) << log;
      EXPECT_NE(log.find("Summary of the conversion\n"), std::string::npos) << log;
      EXPECT_NE(log.find("Notes:\n"), std::string::npos) << log;
      EXPECT_NE(log.find(last), std::string::npos) << log;
    }
    t.Keys(c.key);
    ASSERT_TRUE(t.WaitFor("EXIT=", 30)) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(last), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-- more --"), std::string::npos) << screen;
    EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
    // The log has every line once: what was shown is not written again.
    const std::string log = c.check ? wmtest::ReadText(dir / "check.log") : Log();
    EXPECT_EQ(wmtest::CountOf(log, last), 1u) << log;
    EXPECT_EQ(wmtest::CountOf(log, c.check ? "Rehearsal: every step" : "Special Note:"), 1u) << log;
    EXPECT_EQ(wmtest::CountOf(log, c.check ? "Space:\n" : "Summary of the conversion\n"), 1u) << log;
  }
}

// Keys typed while the conversion ran (Y or N, then Enter and a few Spaces
// out of habit) reach no prompt: the first page stays until a key comes.
TEST_F(SummaryPager, KeysTypedAheadDoNotPagePastTheFirstPage) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]")) << t.Screen();
  t.Keys("n Enter Space Space Space Space Enter");
  ASSERT_TRUE(t.WaitFor("-- more --", 60)) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("Special Note:"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("EXIT="), std::string::npos) << screen;
  ASSERT_TRUE(t.PageToTheEnd()) << t.Screen();
  EXPECT_NE(t.Screen().find("EXIT=0"), std::string::npos) << t.Screen();
}

// No question asked on the terminal, or --no-pager: the run ends with its
// summary whole, waiting for no key.
TEST_F(SummaryPager, NoPagerWithEveryAnswerGivenOrWithNoPager) {
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "--no-pager" : "every answer an option");
    wmtest::RemoveTree(dir / "corvanta/WM2CV.LOG");
    wmtest::TmuxPane t(dir.path());
    if (typed) {
      t.Start(std::string(WM2CV_BINARY) + " --no-pager");
      ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
      ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]")) << t.Screen();
      t.Keys("n");
    } else {
      t.Start(std::string(WM2CV_BINARY) +
              " --yes --corvanta corvanta --wendmoor wendmoor --no-messages");
    }
    // "EXIT=0": the command line typed says "EXIT=" too.
    ASSERT_TRUE(t.WaitFor("EXIT=0", 60)) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find(kCompleted), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-- more --"), std::string::npos) << screen;
    const std::string log = Log();
    EXPECT_EQ(wmtest::CountOf(log, "Summary of the conversion\n"), 1u) << log;
    EXPECT_EQ(wmtest::CountOf(log, kCompleted), 1u) << log;
  }
}

// Y and then Enter out of habit: the Enter is not an empty answer to the
// next question.
TEST_F(SummaryPager, AnEnterAfterAOneKeyAnswerAnswersNothing) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]")) << t.Screen();
  t.Keys("y Enter");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :")) << t.Screen();
  // The answer typed shows once the keys before it were taken: had the
  // Enter answered, its failure would stand below the question now.
  t.Type("corvanta");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? : corvanta")) << t.Screen();
  EXPECT_EQ(t.Screen().find("File NOT found"), std::string::npos) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.AnswerTheSourceAndEnd("wendmoor")) << t.Screen();
  EXPECT_NE(t.Screen().find("EXIT=0"), std::string::npos) << t.Screen();
}

}  // namespace
