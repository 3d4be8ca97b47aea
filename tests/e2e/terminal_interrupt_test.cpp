// Ctrl-C typed on a real terminal (tmux) in the middle of the message pass:
// exit code 130, the terminal back in its normal modes, and nothing of
// either installation damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "e2e/big_area.h"
#include "e2e/tree.h"
#include "support/fixture.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class Pane {
 public:
  explicit Pane(const std::string& cwd)
      : socket_("wm2cv-e2e-" + std::to_string(getpid())) {
    Tmux("new-session -d -s t -x 80 -y 25 -c '" + cwd + "' sh");
    Tmux("set-option -t t status off");
  }
  ~Pane() { Tmux("kill-server"); }
  std::string Tmux(const std::string& args) {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  void Type(const std::string& text) { Tmux("send-keys -t t -l '" + text + "'"); }
  void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
  std::string Screen() { return Tmux("capture-pane -t t -p"); }
  bool WaitFor(const std::string& text, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(TerminalInterrupt, CtrlCInTheMessagePassEndsWith130AndASaneTerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  wmtest::WriteSample(root);
  wmtest::MakeBigArea(root, "GENERAL");
  const wmtest::Snapshot before = wmtest::TakeSnapshot(root);

  Pane p(root);
  p.Type(std::string(WM2CV_BINARY) + "; echo EXIT=$?");
  p.Keys("Enter");
  ASSERT_TRUE(p.WaitFor("continue? [ ]"));
  p.Keys("y");
  ASSERT_TRUE(p.WaitFor("CORVANTA.DAT located? :"));
  p.Type("corvanta");
  p.Keys("Enter");
  ASSERT_TRUE(p.WaitFor("STATUS.DAT located? :"));
  p.Type("wendmoor");
  p.Keys("Enter");
  ASSERT_TRUE(p.WaitFor("Convert your message bases? [ ]"));
  p.Keys("y");
  ASSERT_TRUE(p.WaitFor("of [16000] msgs")) << p.Screen();
  p.Keys("C-c");
  ASSERT_TRUE(p.WaitFor("EXIT=130")) << p.Screen();
  const std::string screen = p.Screen();
  // The screen's contents stay, the count stopped short of the end.
  EXPECT_NE(screen.find("General Chat ["), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[16000] of [16000]"), std::string::npos) << screen;

  p.Type("stty -a | grep -q -w -e -icanon -e -echo && echo MODES-RAW || echo MODES-SANE");
  p.Keys("Enter");
  EXPECT_TRUE(p.WaitFor("MODES-SANE", 10)) << p.Screen();

  const wmtest::Snapshot now = wmtest::TakeSnapshot(root);
  EXPECT_EQ(wmtest::SourceChanges(before, now, "wendmoor/"), "");
  EXPECT_EQ(now.at("corvanta/CORVANTA.DAT"), before.at("corvanta/CORVANTA.DAT"));
  for (const auto& [path, bytes] : now)
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
}

}  // namespace
