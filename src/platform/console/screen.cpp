/*
 * Turns bytes into cells: the writers hand single characters to PutGlyph, which stores one at the
 * cursor and steps on, and a full row or a line feed goes through NewRow, which moves down or
 * scrolls. Rows are found through a map, so a full-width scroll moves no cells. Readers are told
 * before a scroll or a window clear changes anything, since they read the old rows from this
 * screen.
 */
#include "platform/console/screen.h"

#include <algorithm>
#include <string>

#include "platform/console/host_text.h"

namespace wm {

Screen::Screen() {
  // The map must be filled before ClearScreen uses it: with its entries all zero, every row would
  // share the same cells.
  for (std::size_t r = 0; r < rowAt_.size(); ++r) rowAt_[r] = std::uint8_t(r);
  ClearScreen();
}

void Screen::AddReader(ScreenReader* r) { readers_.list.push_back(r); }

void Screen::RemoveReader(ScreenReader* r) {
  auto& l = readers_.list;
  l.erase(std::remove(l.begin(), l.end(), r), l.end());
}

void Screen::ClearRow(int row, int fromCol, int toCol) {
  std::array<Cell, kCols>& cells = Row(row);
  for (int c = fromCol; c <= toCol; ++c) cells[std::size_t(c - 1)] = Cell{' ', attr_};
  // A clear that starts further right leaves the row's first text, and with it the flag.
  if (fromCol == 1) continues_[row - 1] = false;
}

void Screen::ClearScreen() {
  for (int r = 1; r <= kRows; ++r) ClearRow(r, 1, kCols);
  winLeft_ = 1, winTop_ = 1, winRight_ = kCols, winBottom_ = kRows;
  curX_ = 1, curY_ = 1;
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
    return;
  winLeft_ = left, winTop_ = top, winRight_ = right, winBottom_ = bottom;
  curX_ = left, curY_ = top;
  // Told after the change, so readers see the new bounds; a refused window returns above and tells
  // nobody.
  TellReaders([](ScreenReader* r) { r->OnWindowSet(); });
}

void Screen::ClearWindow() {
  TellReaders([](ScreenReader* r) { r->OnWindowClear(); });
  for (int r = winTop_; r <= winBottom_; ++r) ClearRow(r, winLeft_, winRight_);
  curX_ = winLeft_, curY_ = winTop_;
}

void Screen::ClearToEndOfRow() { ClearRow(curY_, curX_, winRight_); }

void Screen::GotoXY(int x, int y) {
  int col = winLeft_ + x - 1, row = winTop_ + y - 1;
  if (x < 1 || y < 1 || col > winRight_ || row > winBottom_) return;
  curX_ = col, curY_ = row;
}

void Screen::ScrollUp() {
  TellReaders([this](ScreenReader* r) { r->OnRowScrollOut(winTop_); });
  if (winLeft_ == 1 && winRight_ == kCols) {
    // Whole rows: the top one's cells are kept on as the new bottom row.
    std::rotate(rowAt_.begin() + (winTop_ - 1), rowAt_.begin() + winTop_, rowAt_.begin() + winBottom_);
    // The flags turn with their rows: for window rows 2 to 4, indexes 1, 2, 3 become 2, 3, 1, and
    // the clear below blanks the old top row, now last.
    std::rotate(continues_.begin() + (winTop_ - 1), continues_.begin() + winTop_, continues_.begin() + winBottom_);
  } else {
    for (int r = winTop_; r < winBottom_; ++r) {
      // Cells beside a narrower window must stay, so only its columns are copied, top down, each
      // row read before it is overwritten.
      for (int c = winLeft_; c <= winRight_; ++c) Row(r)[std::size_t(c - 1)] = Row(r + 1)[std::size_t(c - 1)];
      continues_[std::size_t(r - 1)] = continues_[std::size_t(r)];
    }
  }
  ClearRow(winBottom_, winLeft_, winRight_);
}

void Screen::NewRow(bool wrapped) {
  const std::array<Cell, kCols>& cells = Row(curY_);
  int length = kCols;
  while (length > 0 && (cells[std::size_t(length - 1)].ch == ' ' || cells[std::size_t(length - 1)].ch == 0))
    --length;
  // A row reading "abc" adds 4, an empty one 1.
  rowBytes_ += length + 1;
  if (curY_ < winBottom_)
    ++curY_;
  else
    ScrollUp();
  // Set after the scroll, which shifts the flags and may clear the bottom one.
  continues_[curY_ - 1] = wrapped;
}

void Screen::Put(std::uint8_t ch) {
  switch (ch) {
    case 7: return;
    case 8:
      if (curX_ > winLeft_) --curX_;
      return;
    case 10: NewRow(false); return;
    case 13: curX_ = winLeft_; return;
    default: break;
  }
  PutGlyph(ch);
}

void Screen::PutGlyph(std::uint8_t ch, std::uint32_t host) {
  Row(curY_)[std::size_t(curX_ - 1)] = Cell{ch, attr_, host};
  // The wrap comes at once, so the cursor never rests past the window's edge.
  if (++curX_ > winRight_) {
    curX_ = winLeft_;
    NewRow(true);
  }
}

void Screen::Write(std::string_view bytes) {
  for (char c : bytes) Put(static_cast<std::uint8_t>(c));
}

void Screen::WriteGlyphs(std::string_view bytes) {
  for (char c : bytes) PutGlyph(static_cast<std::uint8_t>(c));
}

void Screen::WriteHost(std::string_view text, bool utf8) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8 ? Utf8CharLength(text, i) : 0;
    if (n == 0) {
      PutGlyph(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    const std::string_view ch = text.substr(i, n);
    PutGlyph(Cp437StandIn(ch), PackHostBytes(ch));
    i += n;
  }
}

std::string Screen::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kCols; ++c) {
    std::uint8_t ch = At(c, row).ch;
    s += char(ch == 0 ? ' ' : ch);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace wm
