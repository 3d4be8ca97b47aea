// The real binary in a real terminal: tmux at 80 x 25, keys typed with
// send-keys, the screen read back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"
#include "support/tmux_pane.h"
#include "support/tree.h"

namespace {

// The foreground SGR colour in effect where `text` starts in a capture made
// with escape sequences (tmux writes colours as separate sequences).
int ForegroundAt(const std::string& capture, const std::string& text) {
  std::size_t at = capture.find(text);
  if (at == std::string::npos) return -1;
  int fg = 39;
  for (std::size_t i = 0; i < at; ++i) {
    if (capture[i] != '\x1b' || i + 1 >= at || capture[i + 1] != '[') continue;
    std::size_t end = capture.find('m', i);
    if (end == std::string::npos || end > at) break;
    std::string params = capture.substr(i + 2, end - i - 2);
    std::size_t p = 0;
    while (p <= params.size()) {
      std::size_t q = params.find(';', p);
      if (q == std::string::npos) q = params.size();
      int v = params.empty() ? 0 : std::atoi(params.substr(p, q - p).c_str());
      if (v == 0 || v == 39) fg = 39;
      if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v;
      p = q + 1;
    }
    i = end;
  }
  return fg;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    wmtest::WriteSample(dir.path());
  }
  wmtest::TempDir dir;
};

TEST_F(TerminalTest, BannerColoursAndTheWindow) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("Would you like to continue? [ ]"));
  std::string plain = t.Screen();
  EXPECT_EQ(plain.substr(0, plain.find('\n')),
            "Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21");
  std::string colour = t.Screen(true);
  // DOS 11, 9, 10, 15, 12 as bright cyan, blue, green, white, red.
  EXPECT_EQ(ForegroundAt(colour, "Wendmoor 2.7"), 96);
  EXPECT_EQ(ForegroundAt(colour, " --> "), 94);
  EXPECT_EQ(ForegroundAt(colour, "Corvanta 1.00"), 92);
  EXPECT_EQ(ForegroundAt(colour, " Conversion Utility"), 97);
  EXPECT_EQ(ForegroundAt(colour, "WARNING:"), 91);
  EXPECT_EQ(ForegroundAt(colour, " You must have"), 97);
  EXPECT_EQ(ForegroundAt(colour, "Would you like"), 94);
  // The window: the warning starts on row 5, below the empty rows 3 and 4.
  std::vector<std::string> rows;
  for (std::size_t p = 0, q; (q = plain.find('\n', p)) != std::string::npos; p = q + 1)
    rows.push_back(plain.substr(p, q - p));
  ASSERT_GE(rows.size(), 14u);
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4].substr(0, 8), "WARNING:");
  EXPECT_EQ(rows[13], "Would you like to continue? [ ]");
  t.Keys("n");
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
}

TEST_F(TerminalTest, WholeRunEndsWithItsSummaryAndASaneTerminal) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
  if (t.WaitFor("Convert your message bases? [ ]", 5)) t.Keys("n");
  // The closing notes wait for a key before the summary scrolls them away.
  ASSERT_TRUE(t.WaitFor("-- more --", 60)) << t.Screen();
  EXPECT_NE(t.Screen().find("Special Note:"), std::string::npos) << t.Screen();
  ASSERT_TRUE(t.PageToTheEnd()) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("The conversion completed with"), std::string::npos) << screen;
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

TEST_F(TerminalTest, CtrlCEndsWith130AndRestoresTheTerminal) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]"));
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :"));
  t.Type("corv");
  t.Keys("C-c");
  ASSERT_TRUE(t.WaitFor("EXIT=130"));
  // The screen's contents stay visible above the shell's next line.
  EXPECT_NE(t.Screen().find("Where is your copy of CORVANTA.DAT located? : corv"),
            std::string::npos);
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

TEST_F(TerminalTest, TooSmallATerminalIsRefused) {
  wmtest::TmuxPane t(dir.path(), 70, 24);
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("EXIT=1"));
  EXPECT_NE(t.Screen().find("at least 80 columns and 24 rows"), std::string::npos);
}

}  // namespace

namespace {

// Keys typed on a terminal while the output goes to a file: each key still
// counts at once (no Enter after Y or N), and the file gets the transcript.
TEST_F(TerminalTest, KeysFromATerminalWithTheOutputInAFile) {
  wmtest::TmuxPane t(dir.path());
  t.Start(std::string(WM2CV_BINARY) + " > transcript.txt");
  // The banner reaches the file when the first question waits for its key.
  auto banner = [&] {
    if (!wmtest::Exists(dir / "transcript.txt")) return false;
    wmtest::Bytes b = wmtest::ReadFile(dir / "transcript.txt");
    return std::string(b.begin(), b.end()).find("Wendmoor 2.7") != std::string::npos;
  };
  for (int i = 0; i < 600 && !banner(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(banner());
  t.Keys("y");
  t.Type("corvanta");
  t.Keys("Enter");
  t.Type("wendmoor");
  t.Keys("Enter");
  t.Keys("n");
  ASSERT_TRUE(t.PageToTheEnd(30)) << t.Screen();
  ASSERT_TRUE(t.WaitFor("EXIT=0", 5)) << t.Screen();
  std::string out;
  for (std::uint8_t b : wmtest::ReadFile(dir / "transcript.txt")) out += char(b);
  EXPECT_NE(out.find("Would you like to continue? [Y]\n\nWhere is your copy of CORVANTA.DAT "
                     "located? : corvanta\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Convert your message bases? [N]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

}  // namespace

namespace {

// Waits until the screen shows the converter's own first row again and none
// of `gone`: the whole screen was drawn anew.
bool RedrawnWithout(wmtest::TmuxPane& t, const std::string& gone) {
  for (int i = 0; i < 300; ++i) {
    std::string s = t.Screen();
    if (s.rfind("Wendmoor 2.7 --> Corvanta 1.00", 0) == 0 && s.find(gone) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// Answers the rest of the run from the first directory question on (its
// answer typed already unless `typeFirst`) and expects its normal end.
void FinishTheRun(wmtest::TmuxPane& t, bool typeFirst = true) {
  if (typeFirst) t.Type("corvanta");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("STATUS.DAT located? :")) << t.Screen();
  t.Type("wendmoor");
  t.Keys("Enter");
  if (t.WaitFor("Convert your message bases? [ ]", 5)) t.Keys("n");
  ASSERT_TRUE(t.PageToTheEnd()) << t.Screen();
  ASSERT_TRUE(t.WaitFor("EXIT=0", 5)) << t.Screen();
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

TEST_F(TerminalTest, CtrlZRestoresTheTerminalAndFgRedrawsInRawMode) {
  wmtest::TmuxPane t(dir.path());
  t.Type(WM2CV_BINARY);  // no list after it: the shell waits for the job alone
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Would you like to continue? [ ]"));
  t.Keys("C-z");
  ASSERT_TRUE(t.WaitFor("Stopped")) << t.Screen();
  // While it is stopped the shell has the terminal in its normal modes.
  ASSERT_TRUE(t.TerminalIsSane()) << t.Screen();
  t.Type("fg; echo EXIT=$?");
  t.Keys("Enter");
  ASSERT_TRUE(RedrawnWithout(t, "MODES-SANE")) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("\nWould you like to continue? [ ]\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Stopped"), std::string::npos) << screen;
  // Raw again: the key counts at once, without Enter and without an echo.
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :")) << t.Screen();
  EXPECT_NE(t.Screen().find("\nWould you like to continue? [Y]\n"), std::string::npos) << t.Screen();
  FinishTheRun(t);
}

// The program in the process group of a plain sh that outlives it: the sh
// catches the quit for itself (a caught signal is back to its default in
// the program it starts), waits for the program and shows its code.
TEST_F(TerminalTest, CtrlBackslashUnderAPlainShRestoresTheTerminalAndEndsWith131) {
  wmtest::TmuxPane t(dir.path());
  t.Start(std::string("sh -c \"trap : QUIT; ") + WM2CV_BINARY + "; echo CODE=\\$?\"");
  ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]"));
  t.Keys("'C-\\'");
  ASSERT_TRUE(t.WaitFor("EXIT=")) << t.Screen();
  // The screen's contents stay above the line, the program's own code
  // comes after it.
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("\nConvert your message bases? [ ]\nConversion stopped by signal SIGQUIT.\nCODE=131\nEXIT=0\n"),
            std::string::npos) << screen;
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

// The plain sh dies of the same quit at once, and the pane's shell may say
// so and take the terminal back before the program has written its line:
// which comes first is the scheduler's. The program's part is the same:
// its line on a row of its own end, below the screen's contents, and the
// terminal sane once it has written it (the modes are put back first).
TEST_F(TerminalTest, CtrlBackslashUnderAPlainShThatDiesToo) {
  wmtest::TmuxPane t(dir.path());
  t.Start(std::string("sh -c ") + WM2CV_BINARY);
  ASSERT_TRUE(t.AnswerUpToTheDirectories("corvanta", "wendmoor")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Convert your message bases? [ ]"));
  t.Keys("'C-\\'");
  ASSERT_TRUE(t.WaitFor("Conversion stopped by signal SIGQUIT.")) << t.Screen();
  const std::string screen = t.Screen();
  // (The shell may say "Quit" over the end of the question's row first.)
  const std::size_t question = screen.find("Convert your message bases? [");
  const std::size_t line = screen.find("Conversion stopped by signal SIGQUIT.\n");
  ASSERT_NE(question, std::string::npos) << screen;
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_LT(question, line) << screen;
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

TEST_F(TerminalTest, ArrowAndFunctionKeysStayOutOfAnAnswerAndCtrlUClearsIt) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]"));
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :"));
  t.Type("wrong");
  t.Keys("Left Right Up Down Home End PageUp DC F1 F5 F12 Tab");
  t.Keys("C-u");
  t.Type("corvx");
  // A lone Esc is nothing; the Backspace right after it still counts (a
  // printable key right after Esc would be Alt and that key).
  t.Keys("Escape BSpace");
  t.Type("anta");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? : corvanta")) << t.Screen();
  EXPECT_NE(t.Screen().find("located? : corvanta\n"), std::string::npos) << t.Screen();
  FinishTheRun(t, false);
}

TEST_F(TerminalTest, AWindowTooSmallForAWhileIsRedrawnAndLosesNothing) {
  wmtest::TmuxPane t(dir.path());
  t.Start(WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]"));
  t.Run("resize-window -t t -x 60 -y 20");
  // The run goes on in the small window: the key is taken, the next
  // question asked.
  t.Keys("y");
  t.Run("resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :")) << t.Screen();
  ASSERT_TRUE(RedrawnWithout(t, "80 columns")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_NE(screen.find("\nWARNING: You must have a significant amount of free disk space available for\n"),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("\nWould you like to continue? [Y]\n"), std::string::npos) << screen;
  FinishTheRun(t);
}

// NO_COLOR in the environment: the same screen without a colour.
TEST_F(TerminalTest, NoColorDrawsTheBannerWithoutColours) {
  wmtest::TmuxPane t(dir.path());
  t.Start(std::string("NO_COLOR=1 ") + WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("Would you like to continue? [ ]"));
  const std::string colour = t.Screen(true);
  for (const char* text : {"Wendmoor 2.7", " --> ", "Corvanta 1.00", "WARNING:", "Would you like"})
    EXPECT_EQ(ForegroundAt(colour, text), 39) << text;
  EXPECT_EQ(t.Screen().substr(0, t.Screen().find('\n')),
            "Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21");
  t.Keys("n");
  ASSERT_TRUE(t.WaitFor("EXIT=0"));
}

}  // namespace
