#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wm::Screen;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { s.SetWindow(1, 4, 80, 23); }
  Screen s;
};

TEST_F(ScreenTest, EightyCharactersAndALineEndLeaveAnEmptyRow) {
  s.Write(std::string(80, 'x'));
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 2);
  s.LineEnd();
  EXPECT_EQ(s.WhereY(), 3);
  EXPECT_EQ(s.RowText(4), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(5), "");
}

// What the rows left so far hold, as a transcript has them: each row's
// text without its trailing blanks and a line end, the final text of a row
// written over, rows scrolled out of the window too.
TEST_F(ScreenTest, RowBytesCountTheTextOfEveryRowLeft) {
  EXPECT_EQ(s.RowBytes(), 0);
  s.Write("abc   \r\n");
  EXPECT_EQ(s.RowBytes(), 4);
  s.Write("counted 1\rcounted 22\r\n");
  EXPECT_EQ(s.RowBytes(), 4 + 11);
  s.Write(std::string(85, 'x'));  // 80 and a row of 5 yet to end
  EXPECT_EQ(s.RowBytes(), 4 + 11 + 81);
  for (int i = 0; i < 30; ++i) s.Write("row\r\n");
  EXPECT_EQ(s.RowBytes(), 4 + 11 + 81 + 9 + 29 * 4);  // the first "row" after the 5
}

TEST_F(ScreenTest, ControlBytes) {
  s.Write("abc\x07");
  EXPECT_EQ(s.WhereX(), 4);
  s.Write("\x08\x08Z");  // back two, overwrite without erasing the rest
  EXPECT_EQ(s.RowText(4), "aZc");
  s.Write("\x08\x08\x08\x08\x08");  // never past column 1
  EXPECT_EQ(s.WhereX(), 1);
  s.Write("\x0a");  // down one row, same column
  s.Write("  q\r");
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 2);
  EXPECT_EQ(s.RowText(5), "  q");
}

TEST_F(ScreenTest, WindowScrollsAndBannerStays) {
  s.SetWindow(1, 1, 80, 25);
  s.ClearScreen();
  s.Write("banner");
  s.SetWindow(1, 4, 80, 23);
  for (int i = 0; i < 25; ++i) {
    s.Write("line " + std::to_string(i));
    s.LineEnd();
  }
  EXPECT_EQ(s.RowText(1), "banner");
  EXPECT_EQ(s.RowText(4), "line 6");
  EXPECT_EQ(s.RowText(22), "line 24");
  EXPECT_EQ(s.RowText(23), "");
  EXPECT_EQ(s.RowText(24), "");
  EXPECT_EQ(s.WhereY(), 20);
}

TEST_F(ScreenTest, ScrolledInRowAndClearsTakeTheCurrentColours) {
  s.SetForeground(14);
  s.SetBackground(1);
  s.GotoXY(1, 20);
  s.LineEnd();
  EXPECT_EQ(s.At(1, 23).attr, 0x1E);
  s.Write("abcdef");
  s.GotoXY(3, 20);
  s.SetBackground(4);
  s.ClearToEndOfRow();
  EXPECT_EQ(s.RowText(23), "ab");
  EXPECT_EQ(s.At(3, 23).attr, 0x4E);
  EXPECT_EQ(s.At(80, 23).attr, 0x4E);
  EXPECT_EQ(s.At(2, 23).attr, 0x1E);
}

TEST_F(ScreenTest, GotoIsRelativeToTheWindow) {
  s.GotoXY(5, 3);
  EXPECT_EQ(s.CursorCol(), 5);
  EXPECT_EQ(s.CursorRow(), 6);
  s.GotoXY(1, 21);  // outside the window: ignored
  EXPECT_EQ(s.CursorRow(), 6);
  s.Write("x");
  s.ClearWindow();
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  EXPECT_EQ(s.RowText(6), "");
}

TEST_F(ScreenTest, ForegroundAndBackgroundAreSeparate) {
  s.SetForeground(12);
  s.SetBackground(3);
  EXPECT_EQ(s.Attribute(), 0x3C);
  s.SetForeground(9);
  EXPECT_EQ(s.Attribute(), 0x39);
  s.SetBackground(15);  // only bits 4-6
  EXPECT_EQ(s.Attribute(), 0x79);
}

}  // namespace

namespace {

// A window scrolled far past its bottom, as wide as the screen or not:
// every row inside holds the lines last written in their order (a wrapped
// row still marked as continuing), every cell outside is as it was, and a
// copy of the screen (as muting keeps one) shows the same rows.
TEST(ScreenScroll, RowsInsideMoveUpAndEverythingOutsideStays) {
  struct Case {
    const char* what;
    int left, top, right, bottom;
  };
  for (const Case& c : std::vector<Case>{{"as wide as the screen", 1, 3, 80, 7},
                                          {"narrower", 11, 3, 70, 7},
                                          {"the whole screen", 1, 1, 80, 25}}) {
    SCOPED_TRACE(c.what);
    Screen s;
    for (int r = 1; r <= Screen::kRows; ++r) s.Write(std::string(80, char('A' + r % 26)));
    const Screen before = s;
    s.SetWindow(c.left, c.top, c.right, c.bottom);
    const int width = c.right - c.left + 1;
    std::vector<std::string> rows;  // what each window row should hold, in order
    for (int i = 0; i < 71; ++i) {
      const std::string text = "line " + std::to_string(i) + std::string(std::size_t(i % 3 == 0 ? width : 0), '+');
      s.Write(text);
      s.LineEnd();
      rows.push_back(text.substr(0, std::size_t(width)));
      if (text.size() > std::size_t(width)) rows.push_back(text.substr(std::size_t(width)));
    }
    rows.push_back("");  // the row the cursor is on
    const Screen copy = s;
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int col = 1; col <= Screen::kCols; ++col) {
        const bool inside = r >= c.top && r <= c.bottom && col >= c.left && col <= c.right;
        if (!inside) {
          ASSERT_EQ(s.At(col, r).ch, before.At(col, r).ch) << r << "," << col;
          continue;
        }
        const std::string& want = rows[rows.size() - std::size_t(c.bottom - r + 1)];
        const std::size_t at = std::size_t(col - c.left);
        ASSERT_EQ(s.At(col, r).ch, at < want.size() ? want[at] : ' ') << r << "," << col;
      }
      EXPECT_EQ(copy.RowText(r), s.RowText(r)) << r;
    }
    // The rows a long line ran over: the one below its first continues it.
    for (int r = c.top + 1; r <= c.bottom; ++r) {
      const std::string& above = rows[rows.size() - std::size_t(c.bottom - r + 2)];
      const bool wrapped = above.rfind("line ", 0) == 0 && above.size() == std::size_t(width) &&
                           std::stoi(above.substr(5)) % 3 == 0;
      EXPECT_EQ(s.ContinuesAbove(r), wrapped) << r;
    }
  }
}

}  // namespace
