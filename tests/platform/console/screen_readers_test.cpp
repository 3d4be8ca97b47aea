// The screen's readers (several at once, not carried by copies) and its
// record of rows that hold text run past column 80.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/screen.h"

namespace {

using wm::Screen;

struct Recorder : wm::ScreenReader {
  explicit Recorder(const Screen& s) : s(s) {}
  void OnRowScrollOut(int row) override { events.push_back("out " + s.RowText(row)); }
  void OnWindowClear() override { events.push_back("clear"); }
  void OnWindowSet() override { events.push_back("set " + std::to_string(s.WindowTop())); }
  const Screen& s;
  std::vector<std::string> events;
};

TEST(ScreenReaders, EveryReaderIsToldOfEachChangeAndARemovedOneNoMore) {
  Screen s;
  Recorder a(s), b(s);
  s.AddReader(&a);
  s.AddReader(&b);
  s.SetWindow(1, 2, 80, 3);
  s.Write("one\r\ntwo\r\nthree");
  s.RemoveReader(&a);
  s.ClearWindow();
  const std::vector<std::string> first = {"set 2", "out one"};
  EXPECT_EQ(a.events, first);
  std::vector<std::string> second = first;
  second.push_back("clear");
  EXPECT_EQ(b.events, second);
  s.RemoveReader(&b);
}

TEST(ScreenReaders, ACopyHasNoReadersAndAnAssignmentKeepsTheTargets) {
  Screen s;
  Recorder r(s);
  s.AddReader(&r);
  Screen copy = s;
  copy.ClearWindow();
  EXPECT_TRUE(r.events.empty());
  Screen other;
  other.Write("x");
  s = other;  // contents replaced, reader kept
  EXPECT_EQ(s.RowText(1), "x");
  s.ClearWindow();
  EXPECT_EQ(r.events, std::vector<std::string>{"clear"});
  s.PauseReaders(true);
  s.ClearWindow();
  EXPECT_EQ(r.events.size(), 1u);
  s.PauseReaders(false);
  s.RemoveReader(&r);
}

// Which rows of a full-screen window continue the row above after `text`
// is written from the top left corner.
struct WrapCase {
  const char* what;
  std::string text;
  std::vector<int> continuing;  // rows 1..5 that continue the row above
};

TEST(ScreenReaders, RowsThatContinueTheRowAbove) {
  const WrapCase cases[] = {
      {"short lines", "ab\r\ncd\r\n", {}},
      {"a line of 100 characters", std::string(100, 'x') + "\r\n", {2}},
      {"a line of 170 characters", std::string(170, 'x') + "\r\nnext", {2, 3}},
      {"exactly 80, then a line end", std::string(80, 'x') + "\r\nnext", {2}},
      {"a line end alone after 80 then more", std::string(80, 'x') + "y\r\nz", {2}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.Write(c.text);
    std::vector<int> got;
    for (int r = 1; r <= 5; ++r)
      if (s.ContinuesAbove(r)) got.push_back(r);
    EXPECT_EQ(got, c.continuing);
  }
}

TEST(ScreenReaders, TheMarkMovesWithScrollingAndGoesWithAClearedRow) {
  Screen s;
  s.SetWindow(1, 1, 80, 3);
  s.Write("a\r\n" + std::string(90, 'b'));  // rows: a, b(80), b(10)
  ASSERT_TRUE(s.ContinuesAbove(3));
  s.Write("\r\nc");  // scrolls: b(80), b(10), c
  EXPECT_FALSE(s.ContinuesAbove(1));
  EXPECT_TRUE(s.ContinuesAbove(2));
  EXPECT_FALSE(s.ContinuesAbove(3));
  s.GotoXY(1, 2);
  s.ClearToEndOfRow();
  EXPECT_FALSE(s.ContinuesAbove(2));
  s.Write(std::string(85, 'd'));
  s.ClearWindow();
  for (int r = 1; r <= 3; ++r) EXPECT_FALSE(s.ContinuesAbove(r)) << r;
}

}  // namespace
