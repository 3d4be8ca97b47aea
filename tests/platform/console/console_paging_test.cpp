// The console's paging (a stop with "-- more --" at each window-full on an
// interactive console, none elsewhere) and its muting (writes to a scratch
// screen no face sees, the real one back untouched).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/console/keyboard.h"
#include "platform/console/transcript_face.h"

namespace {

using wm::Screen;

// A terminal as seen by the console: records the bottom row at each wait.
struct FakeTerminal : wm::Face {
  void Refresh(bool urgent) override {
    if (!urgent) return;
    const Screen& s = wm::con::ScreenModel();
    bottoms.push_back(s.RowText(s.WindowBottom()));
    for (int r = s.WindowTop(); r <= s.WindowBottom(); ++r) seen.insert(s.RowText(r));
  }
  void Finish() override {}
  bool IsTerminal() const override { return terminal; }
  void Hold() override { held = true; }
  bool terminal = true;
  bool held = false;
  std::vector<std::string> bottoms;
  std::set<std::string> seen;  // every row shown at a wait
};

struct Keys : wm::StringKeySource {
  Keys(std::string k, bool terminal) : StringKeySource(std::move(k)), terminal(terminal) {}
  bool IsTerminal() const override { return terminal; }
  bool terminal;
};

// Every row that scrolls out: was it shown at a wait before?
struct ScrollWatch : wm::ScreenReader {
  explicit ScrollWatch(const FakeTerminal& t) : t(t) {}
  void OnRowScrollOut(int row) override {
    std::string text = wm::con::ScreenModel().RowText(row);
    if (!t.seen.count(text)) unseen.push_back(text);
  }
  const FakeTerminal& t;
  std::vector<std::string> unseen;
};

class ConsolePaging : public ::testing::Test {
 protected:
  void SetUp() override { wm::ResetConsole(); }
  void TearDown() override { wm::ResetConsole(); }
};

struct PagingCase {
  const char* what;
  bool terminalFace;
  bool terminalKeys;
  bool waits;
};

TEST_F(ConsolePaging, WaitsAtEachWindowFullOnlyWhenInteractive) {
  const PagingCase cases[] = {
      {"terminal and keys from it", true, true, true},
      {"keys from a pipe", true, false, false},
      {"transcript only", false, true, false},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    FakeTerminal face;
    face.terminal = c.terminalFace;
    Keys keys(std::string(20, ' '), c.terminalKeys);
    wm::InstallConsole(&face, &keys);
    EXPECT_EQ(wm::con::Interactive(), c.waits);
    wm::con::SetWindow(1, 4, 80, 23);  // 20 rows
    ScrollWatch watch(face);
    wm::con::ScreenModel().AddReader(&watch);
    wm::con::BeginPaging();
    for (int i = 1; i <= 70; ++i) wm::con::WriteLine("line " + std::to_string(i));
    wm::con::EndPaging();
    for (int i = 71; i <= 100; ++i) wm::con::WriteLine("line " + std::to_string(i));
    wm::con::ScreenModel().RemoveReader(&watch);
    if (c.waits) {
      // 70 lines in a window of 20: a stop after lines 19, 38, 57, each
      // with the prompt on the bottom row; none once paging has ended.
      std::vector<std::string> more;
      for (const std::string& b : face.bottoms)
        if (b == "-- more --") more.push_back(b);
      EXPECT_EQ(more.size(), 3u);
      EXPECT_TRUE(face.seen.count("line 19") && face.seen.count("line 38") &&
                  face.seen.count("line 57"));
      EXPECT_FALSE(face.seen.count("line 58"));
      // No row of the paged text went out unseen; the later ones did.
      for (const std::string& u : watch.unseen)
        EXPECT_GT(std::stoi(u.substr(5)), 57) << u << " scrolled away unseen";
      EXPECT_EQ(keys.Next(), std::optional<std::uint8_t>(' '));  // 3 of 20 keys taken
    } else {
      EXPECT_TRUE(face.bottoms.empty());
      EXPECT_FALSE(watch.unseen.empty());
    }
    // The prompt never stays: the rows read as written.
    EXPECT_EQ(wm::con::ScreenModel().RowText(22), "line 100");
    EXPECT_EQ(wm::con::ScreenModel().RowText(23), "");
    wm::InstallConsole(nullptr, nullptr);
  }
}

TEST_F(ConsolePaging, APromptOverARowPutsTheRowBack) {
  FakeTerminal face;
  Keys keys("x", true);
  wm::InstallConsole(&face, &keys);
  wm::con::SetWindow(1, 1, 80, 3);
  wm::con::BeginPaging();
  // The window is 3 rows: the prompt comes on the row the cursor reaches.
  wm::con::WriteLine("a");
  wm::con::WriteLine("b");
  // Shown with the prompt, then again without it once the key came.
  ASSERT_EQ(face.bottoms, (std::vector<std::string>{"-- more --", ""}));
  EXPECT_EQ(wm::con::ScreenModel().RowText(3), "");
  EXPECT_EQ(wm::con::WhereY(), 3);
  EXPECT_EQ(wm::con::WhereX(), 1);
  wm::con::Write("c");
  EXPECT_EQ(wm::con::ScreenModel().RowText(3), "c");
  wm::con::EndPaging();
  wm::InstallConsole(nullptr, nullptr);
}

TEST_F(ConsolePaging, MutedWritesReachNoFaceAndUnmuteBringsTheScreenBack) {
  std::string transcript;
  wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { transcript += s; });
  wm::InstallConsole(&face, nullptr);
  wm::con::WriteLine("shown");
  wm::con::Write("half");
  const Screen before = wm::con::ScreenModel();
  wm::con::Mute();
  EXPECT_EQ(wm::con::WhereX(), 5);  // the scratch screen starts as the real one
  for (int i = 0; i < 40; ++i) wm::con::WriteLine("hidden");
  wm::con::ClearScreen();
  wm::con::GotoXY(10, 7);
  EXPECT_EQ(wm::con::WhereX(), 10);
  EXPECT_EQ(wm::con::WhereY(), 7);
  wm::con::Mute();  // nested
  wm::con::WriteLine("deeper");
  wm::con::Unmute();
  EXPECT_EQ(wm::con::WhereY(), 8);  // still muted
  wm::con::Unmute();
  EXPECT_EQ(wm::con::WhereX(), 5);
  EXPECT_EQ(wm::con::WhereY(), 2);
  for (int r = 1; r <= Screen::kRows; ++r)
    EXPECT_EQ(wm::con::ScreenModel().RowText(r), before.RowText(r)) << r;
  wm::con::WriteLine(" end");
  face.Finish();
  EXPECT_EQ(transcript, "shown\nhalf end\n");
  wm::InstallConsole(nullptr, nullptr);
}

// The prompts met while 70 lines go through a window of 20 rows.
std::size_t Prompts(const FakeTerminal& face) {
  std::size_t n = 0;
  for (const std::string& b : face.bottoms) n += b == "-- more --";
  return n;
}

void SeventyLinesPaged() {
  wm::con::SetWindow(1, 4, 80, 23);
  wm::con::BeginPaging();
  for (int i = 1; i <= 70; ++i) wm::con::WriteLine("line " + std::to_string(i));
  wm::con::EndPaging();
}

struct PromptKeyCase {
  const char* what;
  std::string keys;
  std::size_t prompts;
  bool leaves;
};

TEST_F(ConsolePaging, SpaceOrEnterPagesQOrEscLeavesOtherKeysAreNoAnswer) {
  const PromptKeyCase cases[] = {
      {"Space", "   ", 3, false},
      {"Enter", "\r\r\r", 3, false},
      {"a line feed", "\n\n\n", 3, false},
      {"q", "q", 1, true},
      {"Q", " Q", 2, true},
      {"a lone Esc", "\x1b", 1, true},
      {"the interrupt", std::string(1, char(wm::kInterruptKey)), 1, true},
      {"other keys and an arrow, then q", "xy\x1b[A\x1bOPq", 1, true},
      {"other keys, then the keys end", "xyz", 1, false},
  };
  for (const PromptKeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    FakeTerminal face;
    Keys keys(c.keys, true);
    wm::InstallConsole(&face, &keys);
    SeventyLinesPaged();
    EXPECT_EQ(Prompts(face), c.prompts);
    EXPECT_EQ(face.held, c.leaves);
    if (c.leaves) {
      // The terminal was shown the page without its prompt before it held.
      EXPECT_EQ(face.bottoms.back(), "");
      EXPECT_FALSE(face.seen.count("line " + std::to_string(19 * c.prompts + 1)));
    }
    // Whatever the key, the rest reaches the model: the log and a
    // transcript have every line.
    EXPECT_EQ(wm::con::ScreenModel().RowText(22), "line 70");
    EXPECT_EQ(keys.Next(), std::nullopt);  // every key taken
    wm::InstallConsole(nullptr, nullptr);
  }
}

// Keys typed while the text was being written (ahead of its first prompt)
// are dropped at each prompt; only those typed once it shows count.
struct TypedKeys : wm::KeySource {
  std::optional<std::uint8_t> Next() override {
    std::string& from = ahead.empty() ? later : ahead;
    if (from.empty()) return std::nullopt;
    const char c = from[0];
    from.erase(0, 1);
    return std::uint8_t(c);
  }
  bool IsTerminal() const override { return true; }
  bool Pending(int) override { return !ahead.empty(); }
  void Discard() override {
    ahead.clear();
    ++discards;
  }
  std::string ahead, later;
  int discards = 0;
};

TEST_F(ConsolePaging, KeysTypedBeforeAPromptAreDropped) {
  FakeTerminal face;
  TypedKeys keys;
  keys.ahead = "   ";
  keys.later = " q";
  wm::InstallConsole(&face, &keys);
  SeventyLinesPaged();
  EXPECT_EQ(keys.discards, 2);
  EXPECT_EQ(Prompts(face), 2u);  // the Space typed at the first, q at the second
  EXPECT_TRUE(face.held);
  EXPECT_FALSE(face.seen.count("line 39"));
  wm::InstallConsole(nullptr, nullptr);
}

// The interrupt is the pager's only while its prompt waits for a key.
TEST_F(ConsolePaging, AnInterruptIsThePagersOnlyWhileItsPromptWaits) {
  struct Interrupting : wm::KeySource {
    std::optional<std::uint8_t> Next() override {
      taken = wm::con::InterruptPagerFromSignal();
      return wm::kInterruptKey;
    }
    bool IsTerminal() const override { return true; }
    bool Pending(int) override { return false; }
    bool taken = false;
  } keys;
  FakeTerminal face;
  wm::InstallConsole(&face, &keys);
  EXPECT_FALSE(wm::con::InterruptPagerFromSignal());
  SeventyLinesPaged();
  EXPECT_TRUE(keys.taken);
  EXPECT_TRUE(face.held);
  EXPECT_EQ(Prompts(face), 1u);
  EXPECT_FALSE(wm::con::InterruptPagerFromSignal());
  keys.taken = false;
  EXPECT_EQ(wm::con::ReadKey(), wm::kInterruptKey);  // a key wait is no prompt
  EXPECT_FALSE(keys.taken);
  wm::InstallConsole(nullptr, nullptr);
}

}  // namespace
