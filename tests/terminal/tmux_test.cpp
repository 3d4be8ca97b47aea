// The real binary in a real terminal: tmux at 80 x 25, keys typed with
// send-keys, the screen read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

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

bool HaveTmux() { return system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux {
 public:
  Tmux(const std::string& cwd, const std::string& command, int cols = 80, int rows = 25)
      : socket_("wm2cv-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial_)) {
    // The pane keeps a shell after the program, so its state can be checked.
    Run("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
        " -c '" + cwd + "' 'sh'");
    Run("set-option -t t status off");
    Type(command + "; echo EXIT=$?");
    Keys("Enter");
  }
  ~Tmux() { Run("kill-server"); }

  std::string Run(const std::string& args) {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  void Type(const std::string& text) { Run("send-keys -t t -l '" + text + "'"); }
  void Keys(const std::string& keys) { Run("send-keys -t t " + keys); }
  std::string Screen(bool colours = false) {
    return Run(std::string("capture-pane -t t -p") + (colours ? " -e" : ""));
  }
  // Waits until the screen shows `text`.
  bool WaitFor(const std::string& text, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static inline int serial_ = 0;
  std::string socket_;
};

// Line discipline back to normal: canonical input with echo.
void ExpectSaneTerminal(Tmux& t) {
  t.Type("stty -a | grep -q -w -e -icanon -e -echo && echo MODES-RAW || echo MODES-SANE");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("MODES-SANE", 10)) << t.Screen();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  wmtest::TempDir dir;
};

TEST_F(TerminalTest, BannerColoursAndTheWindow) {
  Tmux t(dir.path(), WM2CV_BINARY);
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

TEST_F(TerminalTest, WholeRunEndsWithTheClosingNotesAndASaneTerminal) {
  Tmux t(dir.path(), WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]"));
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :"));
  t.Type("corvanta");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("STATUS.DAT located? :"));
  t.Type("wendmoor");
  t.Keys("Enter");
  if (t.WaitFor("Convert your message bases? [ ]", 5)) t.Keys("n");
  ASSERT_TRUE(t.WaitFor("EXIT=", 60)) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Special Note:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("it up!"), std::string::npos) << screen;
  ExpectSaneTerminal(t);
}

TEST_F(TerminalTest, CtrlCEndsWith130AndRestoresTheTerminal) {
  Tmux t(dir.path(), WM2CV_BINARY);
  ASSERT_TRUE(t.WaitFor("continue? [ ]"));
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("CORVANTA.DAT located? :"));
  t.Type("corv");
  t.Keys("C-c");
  ASSERT_TRUE(t.WaitFor("EXIT=130"));
  // The screen's contents stay visible above the shell's next line.
  EXPECT_NE(t.Screen().find("Where is your copy of CORVANTA.DAT located? : corv"),
            std::string::npos);
  ExpectSaneTerminal(t);
}

TEST_F(TerminalTest, TooSmallATerminalIsRefused) {
  Tmux t(dir.path(), WM2CV_BINARY, 70, 24);
  ASSERT_TRUE(t.WaitFor("EXIT=1"));
  EXPECT_NE(t.Screen().find("at least 80 columns and 24 rows"), std::string::npos);
}

}  // namespace
