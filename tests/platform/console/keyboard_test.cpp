#include "platform/console/keyboard.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/run/console_hooks.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"

namespace {

using namespace std::string_literals;

class KeyboardTest : public ::testing::Test {
 protected:
  void Feed(const std::string& keys) {
    wm::ResetConsole();
    wm::InstallConsoleHooks();  // the end of the input as a run has it
    source = std::make_unique<wm::StringKeySource>(keys);
    wm::InstallConsole(nullptr, source.get());
  }
  void TearDown() override { wm::ResetConsole(); }
  std::unique_ptr<wm::StringKeySource> source;
};

TEST_F(KeyboardTest, LineEndsAndErasing) {
  Feed("ab\rcd\r\nef\nx\x08y\x7f\x7f\x7fz\n");
  EXPECT_EQ(wm::con::ReadLine(), "ab");
  EXPECT_EQ(wm::con::ReadLine(), "cd");  // CR LF is one line end
  EXPECT_EQ(wm::con::ReadLine(), "ef");
  EXPECT_EQ(wm::con::ReadLine(), "z");   // erasing more than was kept does nothing
  const wm::Screen& s = wm::con::ScreenModel();
  EXPECT_EQ(s.RowText(1), "ab");
  EXPECT_EQ(s.RowText(4), "z");
}

TEST_F(KeyboardTest, KeepsAndEchoesAtMost255Characters) {
  Feed(std::string(300, 'k') + "\n");
  EXPECT_EQ(wm::con::ReadLine(), std::string(255, 'k'));
  const wm::Screen& s = wm::con::ScreenModel();
  EXPECT_EQ(s.RowText(1), std::string(80, 'k'));
  EXPECT_EQ(s.RowText(4), std::string(15, 'k'));
  EXPECT_EQ(s.RowText(5), "");
}

TEST_F(KeyboardTest, LineEndAfterYesNoGoesWithIt) {
  Feed("Y\r\nfirst\nNsecond\n");
  EXPECT_EQ(wm::con::ReadKey(), 'Y');
  wm::con::SwallowLineEnd();
  EXPECT_EQ(wm::con::ReadLine(), "first");
  EXPECT_EQ(wm::con::ReadKey(), 'N');
  wm::con::SwallowLineEnd();
  EXPECT_EQ(wm::con::ReadLine(), "second");
}

TEST_F(KeyboardTest, EndOfInputStops) {
  Feed("");
  try {
    wm::con::ReadKey();
    FAIL() << "returned";
  } catch (const wm::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "No more input: conversion stopped.");
}

TEST_F(KeyboardTest, ByteThreeFromAPipeIsAKey) {
  Feed("\x03");
  EXPECT_EQ(wm::con::ReadKey(), 3);
}

// What the keys of one answer leave in it and on the screen: escape
// sequences and control keys other than the editing ones leave nothing.
struct LineCase {
  const char* what;
  std::string keys;
  std::string answer;
};

const LineCase kLineCases[] = {
    {"arrow keys", "ab\x1b[D\x1b[Cc\x1b[A\x1b[B\n", "abc"},
    {"arrow keys in application mode", "a\x1bODb\x1bOC\n", "ab"},
    {"function keys", "\x1bOPx\x1b[15~y\x1b[24~\n", "xy"},
    {"Delete, Home, End and Page keys", "p\x1b[3~\x1b[H\x1b[F\x1b[5~\x1b[6~q\x1b[1~\x1b[4~\n", "pq"},
    {"modified arrows", "m\x1b[1;5C\x1b[1;2Dn\n", "mn"},
    {"Alt and a key", "a\x1bxb\n", "ab"},
    {"a lone Esc before the line end", "ab\x1b\n", "ab"},
    {"a lone Esc before Backspace", "abc\x1b\x7f\n", "ab"},
    {"two Esc in a row", "a\x1b\x1b[Db\n", "ab"},
    {"a sequence cut short by the line end", "ab\x1b[1\n", "ab"},
    {"Tab and other control keys", "a\tb\x01\x03\x04\x1a\x00" "c\n"s, "abc"},
    {"Ctrl-U clears the answer", "wrong\x15" "right\n", "right"},
    {"Ctrl-U on an empty answer", "\x15\x15ok\n", "ok"},
    {"Ctrl-U then Backspace", "abc\x15\x08\x7f" "de\n", "de"},
    {"Backspace and Delete as before", "abx\x08y\x7f" "c\n", "abc"},
};

TEST_F(KeyboardTest, EscapeSequencesAndControlKeysStayOutOfTheAnswer) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    Feed(c.keys + "after\n");
    EXPECT_EQ(wm::con::ReadLine(), c.answer);
    EXPECT_EQ(wm::con::ScreenModel().RowText(1), c.answer);
    // Nothing of the keys spills into the next answer.
    EXPECT_EQ(wm::con::ReadLine(), "after");
  }
}

TEST_F(KeyboardTest, CtrlUTakesAWholeLongAnswerOffTheScreen) {
  Feed(std::string(70, 'x') + "\x15" + "y\n");
  EXPECT_EQ(wm::con::ReadLine(), "y");
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "y");
}

TEST_F(KeyboardTest, AKeyWaitPassesOverEscapeSequences) {
  // Keypad 9 in application mode is Esc O y: not the key Y.
  Feed("\x1bOy\x1b[Az\x1b");
  EXPECT_EQ(wm::con::ReadKey(), 'z');
  try {
    wm::con::ReadKey();
    FAIL() << "a lone Esc at the end of the input is a key";
  } catch (const wm::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
}

// A terminal's keys: Y or N counts at once, and a line end typed right
// after it out of habit must not answer the next question with nothing.
struct TerminalKeys : wm::StringKeySource {
  using StringKeySource::StringKeySource;
  bool IsTerminal() const override { return terminal; }
  bool terminal = true;
};

struct AfterKeyCase {
  const char* what;
  bool terminal;
  bool oneKeyFirst;  // a yes/no answer before the line
  std::string keys;
  std::string answer;
};

const AfterKeyCase kAfterKeyCases[] = {
    {"Enter right after Y is dropped", true, true, "Y\rcorvanta\r", "corvanta"},
    {"a line feed as well", true, true, "Y\ncorvanta\r", "corvanta"},
    {"only the first: a second Enter is an empty answer", true, true, "Y\r\r", ""},
    {"an answer typed at once keeps its own Enter", true, true, "Ycorv\r", "corv"},
    {"no one-key answer before: Enter is the answer", true, false, "\rcorvanta\r", ""},
    {"from a pipe the key's line end goes with it, once", false, true, "Y\n\ncorvanta\n", ""},
};

TEST_F(KeyboardTest, ALineEndRightAfterAOneKeyAnswerIsNotTheNextAnswer) {
  for (const AfterKeyCase& c : kAfterKeyCases) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    wm::InstallConsoleHooks();
    TerminalKeys keys(c.keys);
    keys.terminal = c.terminal;
    wm::InstallConsole(nullptr, &keys);
    if (c.oneKeyFirst) {
      EXPECT_EQ(wm::con::ReadKey(), 'Y');
      wm::con::SwallowLineEnd();
    }
    EXPECT_EQ(wm::con::ReadLine(), c.answer);
  }
}

}  // namespace
