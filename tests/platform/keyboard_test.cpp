/*
 * Feeds scripted bytes to the console's key reading and checks what the reads return and what the
 * screen model then shows.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/face.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void Feed(const std::string& keys) {
    wm::ResetConsole();
    source = std::make_unique<wm::StringKeySource>(keys);
    wm::InstallConsole(nullptr, source.get());
  }
  void TearDown() override { wm::ResetConsole(); }
  // Owned here because InstallConsole gets only a raw pointer, and the reads come after Feed has
  // returned.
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
  // 255 characters fill three rows of 80 and leave 15 on the fourth.
  EXPECT_EQ(s.RowText(4), std::string(15, 'k'));
  EXPECT_EQ(s.RowText(5), "");
}

TEST_F(KeyboardTest, LineEndAfterYesNoGoesWithIt) {
  // No line end follows the N, so the second swallow must take nothing, or "second" would lose its
  // s.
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

// 3 is the code Ctrl-C gives on a terminal; here it is returned like other keys.
TEST_F(KeyboardTest, ByteThreeFromAPipeIsAKey) {
  Feed("\x03");
  EXPECT_EQ(wm::con::ReadKey(), 3);
}

}  // namespace
