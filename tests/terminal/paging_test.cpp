// Paging a long text: on a terminal it stops at each window-full with
// "-- more --" until Space or Enter (q or Esc leaves the rest unshown);
// piped it is written whole. The writer is the
// same function both ways: in-process for the piped case, and in a child
// copy of this test binary (started in tmux with WM2CV_PAGER_CHILD set) for
// the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/console/keyboard.h"
#include "platform/console/session.h"
#include "platform/console/transcript_face.h"
#include "support/tmux_pane.h"

namespace {

constexpr int kLines = 80;

void WriteLongTextWhilePaging() {
  wm::con::WriteLine("The long text follows.");
  wm::con::BeginPaging();
  for (int i = 1; i <= kLines; ++i) wm::con::WriteLine("paged line " + std::to_string(i));
  wm::con::EndPaging();
  wm::con::WriteLine("The long text is over.");
}

std::string ThisBinary() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

TEST(Paging, ALongTextPipedIsWrittenWhole) {
  if (std::getenv("WM2CV_PAGER_CHILD")) {
    // The child in tmux: the real console of a run.
    std::unique_ptr<wm::ConsoleSession> session = wm::ConsoleSession::Open();
    ASSERT_TRUE(session);
    WriteLongTextWhilePaging();
    return;
  }
  wm::ResetConsole();
  std::string out;
  wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { out += s; });
  wm::StringKeySource keys("abc");
  wm::InstallConsole(&face, &keys);
  EXPECT_FALSE(wm::con::Interactive());
  WriteLongTextWhilePaging();
  face.Finish();
  wm::InstallConsole(nullptr, nullptr);
  std::string expected = "The long text follows.\n";
  for (int i = 1; i <= kLines; ++i) expected += "paged line " + std::to_string(i) + "\n";
  expected += "The long text is over.\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(keys.Next(), std::optional<std::uint8_t>('a'));  // no key waited for
  wm::ResetConsole();
}

TEST(Paging, OnATerminalEachWindowFullWaitsForAKey) {
  if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  wmtest::TmuxPane t("/tmp");
  t.Start("WM2CV_PAGER_CHILD=1 " + ThisBinary() +
          " --gtest_filter=Paging.ALongTextPipedIsWrittenWhole >/dev/null");
  // 25 rows: 24 of the text and the prompt.
  ASSERT_TRUE(t.WaitFor("-- more --")) << t.Screen();
  std::string screen = t.Screen();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "paged line 1") << screen;
  EXPECT_NE(screen.find("paged line 24\n-- more --"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("paged line 25"), std::string::npos) << screen;
  t.Keys("Space");
  ASSERT_TRUE(t.WaitFor("paged line 48")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("-- more --")) << t.Screen();
  screen = t.Screen();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "paged line 25") << screen;
  EXPECT_NE(screen.find("paged line 48\n-- more --"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("paged line 49"), std::string::npos) << screen;
  // Another key is no answer to the prompt: the Space after it shows the
  // third page, not the end.
  t.Keys("x");
  t.Keys("Space");
  ASSERT_TRUE(t.WaitFor("paged line 72")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("-- more --")) << t.Screen();
  screen = t.Screen();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "paged line 49") << screen;
  EXPECT_NE(screen.find("paged line 72\n-- more --"), std::string::npos) << screen;
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("EXIT=", 20)) << t.Screen();
  screen = t.Screen();
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("paged line 80\nThe long text is over."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-- more --"), std::string::npos) << screen;
  EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
}

// q or a lone Esc at the prompt: the terminal keeps that page, without the
// prompt, and shows nothing of the rest; the program goes on to its end.
TEST(Paging, QOrEscLeavesTheRestUnshown) {
  if (!wmtest::TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* key : {"q", "Escape"}) {
    SCOPED_TRACE(key);
    wmtest::TmuxPane t("/tmp");
    t.Start("WM2CV_PAGER_CHILD=1 " + ThisBinary() +
            " --gtest_filter=Paging.ALongTextPipedIsWrittenWhole >/dev/null");
    ASSERT_TRUE(t.WaitFor("-- more --")) << t.Screen();
    t.Keys(key);
    ASSERT_TRUE(t.WaitFor("EXIT=", 20)) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("paged line 10\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("paged line 24\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("paged line 25"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("The long text is over."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-- more --"), std::string::npos) << screen;
    EXPECT_TRUE(t.TerminalIsSane()) << t.Screen();
  }
}

}  // namespace
