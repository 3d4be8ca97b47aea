// What the console asks of the run: before every byte it takes from the
// keys (and at no other time) the key-read hook, and where a key or an
// answer was wanted but the input has ended, the end-of-input hook, which
// must not return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/console/keyboard.h"

namespace {

using namespace std::string_literals;

// Keys from a string, counting the bytes taken.
struct CountedKeys : wm::StringKeySource {
  explicit CountedKeys(std::string keys, bool terminal = false)
      : StringKeySource(std::move(keys)), terminal(terminal) {}
  std::optional<std::uint8_t> Next() override {
    ++taken;
    return StringKeySource::Next();
  }
  bool IsTerminal() const override { return terminal; }
  int taken = 0;
  bool terminal;
};

// Thrown by the end-of-input hook in place of the run's end.
struct Ended {};

class ConsoleHooks : public ::testing::Test {
 protected:
  void SetUp() override { wm::ResetConsole(); }
  void TearDown() override { wm::ResetConsole(); }
  // Installs `keys` with hooks that note, at each key read, how many bytes
  // had been taken before it.
  void Install(CountedKeys& keys) {
    wm::InstallConsole(nullptr, &keys);
    wm::con::SetHooks({.keyRead = [this, &keys] { takenAtRead.push_back(keys.taken); },
                       .inputEnded = [this] {
                         ++ends;
                         throw Ended{};
                       }});
  }
  std::vector<int> takenAtRead;
  int ends = 0;
};

// Each byte that reaches the console from the keys is asked for once,
// before it is taken: an escape sequence's bytes, the line end after a Y
// from a pipe, a byte read ahead and put back (asked for when it was taken,
// not again when it is used).
struct ReadCase {
  const char* what;
  std::string keys;
  void (*read)();
  int bytes;  // taken from the keys
};

const ReadCase kReads[] = {
    {"one key", "ab", [] { wm::con::ReadKey(); }, 1},
    {"a key after an escape sequence", "\x1b[1;5Az", [] { wm::con::ReadKey(); }, 7},
    {"a line with CR LF", "ab\r\nc", [] { wm::con::ReadLine(); }, 4},
    {"a line with Backspace", "ax\x08\n", [] { wm::con::ReadLine(); }, 4},
    {"Y and its line end", "Y\r\nnext", [] {
       wm::con::ReadKey();
       wm::con::SwallowLineEnd();
     }, 3},
    {"a byte put back and read as the next key", "Yq", [] {
       wm::con::ReadKey();
       wm::con::SwallowLineEnd();
       wm::con::ReadKey();
     }, 2},
    {"the last line without its line end", "abc", [] { wm::con::ReadLine(); }, 4},
};

TEST_F(ConsoleHooks, TheKeyReadHookIsAskedBeforeEveryByteTakenAndOnlyThen) {
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    takenAtRead.clear();
    CountedKeys keys(c.keys);
    Install(keys);
    c.read();
    ASSERT_EQ(keys.taken, c.bytes);
    std::vector<int> expected;
    for (int i = 0; i < c.bytes; ++i) expected.push_back(i);
    EXPECT_EQ(takenAtRead, expected);  // once per byte, each before its byte
    EXPECT_EQ(ends, 0);
  }
}

// Writing, refreshing and paging on a console whose keys are not a terminal
// take no key, and so ask nothing.
TEST_F(ConsoleHooks, NoKeyReadNoHook) {
  CountedKeys keys("xyz");
  Install(keys);
  wm::con::SetWindow(1, 1, 80, 5);
  wm::con::BeginPaging();
  for (int i = 0; i < 30; ++i) wm::con::WriteLine("line");
  wm::con::EndPaging();
  wm::con::Tick();
  wm::con::Flush();
  EXPECT_FALSE(wm::con::Interactive());
  EXPECT_EQ(keys.taken, 0);
  EXPECT_TRUE(takenAtRead.empty());
}

// A pager's wait on an interactive console takes one key, asked for too.
TEST_F(ConsoleHooks, APagerWaitAsksForItsKey) {
  struct Terminal : wm::Face {
    void Refresh(bool) override {}
    void Finish() override {}
    bool IsTerminal() const override { return true; }
  } face;
  CountedKeys keys("  ", true);
  Install(keys);
  wm::AddFace(&face);
  wm::con::SetWindow(1, 1, 80, 3);
  wm::con::BeginPaging();
  wm::con::WriteLine("a");
  wm::con::WriteLine("b");  // the window is full: one wait
  wm::con::EndPaging();
  EXPECT_EQ(keys.taken, 1);
  EXPECT_EQ(takenAtRead, std::vector<int>{0});
}

// Where the input ends: a key wanted, or an answer with nothing in it, is
// the end-of-input hook's; an answer with something typed is that answer,
// and a line end that is not there is simply not there.
struct EndCase {
  const char* what;
  std::string keys;
  void (*read)();
  bool ends;
};

const EndCase kEnds[] = {
    {"a key", "", [] { wm::con::ReadKey(); }, true},
    {"a key after a lone Esc", "\x1b", [] { wm::con::ReadKey(); }, true},
    {"a key after the keys taken", "Y", [] {
       wm::con::ReadKey();
       wm::con::ReadKey();
     }, true},
    {"an empty answer", "", [] { wm::con::ReadLine(); }, true},
    {"an answer typed and taken back", "ab\x7f\x15", [] { wm::con::ReadLine(); }, true},
    {"an answer without its line end", "ab", [] { EXPECT_EQ(wm::con::ReadLine(), "ab"); }, false},
    {"a line end after Y", "Y", [] {
       wm::con::ReadKey();
       wm::con::SwallowLineEnd();
     }, false},
};

TEST_F(ConsoleHooks, TheEndOfInputHookWhereAKeyOrAnAnswerWasWanted) {
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    ends = 0;
    CountedKeys keys(c.keys);
    Install(keys);
    bool thrown = false;
    try {
      c.read();
    } catch (const Ended&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.ends);
    EXPECT_EQ(ends, c.ends ? 1 : 0);
  }
}

// Without keys at all the input has ended too; nothing is read, so the
// key-read hook is not asked.
TEST_F(ConsoleHooks, NoKeysAtAllIsTheEndOfTheInput) {
  std::vector<int> reads;
  wm::con::SetHooks({.keyRead = [&] { reads.push_back(0); }, .inputEnded = [] { throw Ended{}; }});
  EXPECT_THROW(wm::con::ReadKey(), Ended);
  EXPECT_THROW(wm::con::ReadLine(), Ended);
  EXPECT_TRUE(reads.empty());
}

// A fresh console has no hooks: those of an earlier run ask nothing more.
TEST_F(ConsoleHooks, ResetConsoleForgetsTheHooks) {
  CountedKeys first("a");
  Install(first);
  wm::con::ReadKey();
  ASSERT_EQ(takenAtRead.size(), 1u);
  wm::ResetConsole();
  CountedKeys second("b");
  wm::InstallConsole(nullptr, &second);
  EXPECT_EQ(wm::con::ReadKey(), 'b');
  EXPECT_EQ(takenAtRead.size(), 1u);
}

// The end of the input never goes on as if a key had come: without a
// hook, or with one that returns, the program aborts.
TEST(ConsoleHooksDeathTest, AnEndOfInputThatReturnsAborts) {
  EXPECT_DEATH(
      {
        wm::ResetConsole();
        wm::con::ReadKey();
      },
      "");
  EXPECT_DEATH(
      {
        wm::ResetConsole();
        wm::con::SetHooks({.keyRead = {}, .inputEnded = [] {}});
        wm::con::ReadLine();
      },
      "");
}

}  // namespace
