// The PC text screen as plain data: 80 x 25 cells, a text window, a cursor
// and the current colours. Every console write lands here; the terminal and
// the transcript only read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wm {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  // For a character of the host's text (see Screen::WriteHost): its bytes,
  // packed, for the transcript and the log; `ch` is what the screen shows.
  std::uint32_t host = 0;
};

// A reader of the screen's rows as they become final (the transcript, the
// log, the pager), told before each change: a window row about to scroll
// out, the window about to be cleared, a window just set.
class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  virtual void OnRowScrollOut(int /*row*/) {}
  virtual void OnWindowClear() {}
  virtual void OnWindowSet() {}
};

class Screen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  Screen();

  // Whole screen cleared, window reset to the full screen, cursor home.
  void ClearScreen();
  // Window in absolute 1-based coordinates; the cursor goes to its corner.
  void SetWindow(int left, int top, int right, int bottom);
  // Clears the window; the cursor goes to its top-left corner.
  void ClearWindow();

  // Writes bytes at the cursor with the console's control bytes: 7 nothing,
  // 8 one column left (not past the window's left edge), 10 down a row
  // (scrolling), 13 to the window's first column; anything else a character.
  void Write(std::string_view bytes);
  // Writes every byte as the character of its cell, control bytes too.
  void WriteGlyphs(std::string_view bytes);
  // Host text: with `utf8` each UTF-8 character is one cell, shown as its
  // code-page character (or '?') and keeping its bytes; any other byte as
  // WriteGlyphs writes it.
  void WriteHost(std::string_view text, bool utf8);
  void LineEnd() { Write("\r\n"); }
  void ClearToEndOfRow();

  // Cursor relative to the window, 1-based.
  int WhereX() const { return curX_ - winLeft_ + 1; }
  int WhereY() const { return curY_ - winTop_ + 1; }
  void GotoXY(int x, int y);

  void SetForeground(int colour) { attr_ = std::uint8_t((attr_ & 0x70) | (colour & 0x0F)); }
  void SetBackground(int colour) { attr_ = std::uint8_t((attr_ & 0x0F) | ((colour & 0x07) << 4)); }
  std::uint8_t Attribute() const { return attr_; }

  // Absolute 1-based access for the faces and the tests.
  const Cell& At(int col, int row) const { return Row(row)[col - 1]; }
  int CursorCol() const { return curX_; }
  int CursorRow() const { return curY_; }
  int WindowTop() const { return winTop_; }
  int WindowBottom() const { return winBottom_; }
  int WindowLeft() const { return winLeft_; }
  int WindowRight() const { return winRight_; }

  // Row text of an absolute row, trailing blanks removed.
  std::string RowText(int row) const;

  // True when the row holds the text that ran past the right edge (column
  // 80) of the row above, not text that followed a line end.
  bool ContinuesAbove(int row) const { return continues_[row - 1]; }

  // The readers belong to this screen, not to its contents: a copy starts
  // with none, and an assignment keeps the readers the target had.
  void AddReader(ScreenReader* r);
  void RemoveReader(ScreenReader* r);
  // While paused the readers are not told of changes (the console's muting),
  // but for the one reader set to hear them anyway (null for none).
  void PauseReaders(bool paused) { readers_.paused = paused; }
  void HearWhilePaused(ScreenReader* r) { readers_.hearing = r; }

  // One cell put back as it was (for a prompt shown over a row for a while).
  void SetCell(int col, int row, Cell c) { Row(row)[col - 1] = c; }

  // The bytes of every row left for the next so far, each row's text and
  // its line end: about what a transcript or a log of them holds. Counted
  // while muted too (the rehearsal's estimate of the conversion's log).
  std::int64_t RowBytes() const { return rowBytes_; }

 private:
  // Readers are not part of the screen's value (see AddReader).
  class Readers {
   public:
    Readers() = default;
    Readers(const Readers&) {}
    Readers& operator=(const Readers&) { return *this; }
    std::vector<ScreenReader*> list;
    bool paused = false;
    ScreenReader* hearing = nullptr;
  };

  // Tells every reader that hears now: `tell(reader)`.
  template <class Tell>
  void TellReaders(Tell tell) {
    for (ScreenReader* r : readers_.list)
      if (!readers_.paused || r == readers_.hearing) tell(r);
  }

  // The cells of an absolute row, wherever that row is kept.
  std::array<Cell, kCols>& Row(int row) { return cells_[rowAt_[std::size_t(row - 1)]]; }
  const std::array<Cell, kCols>& Row(int row) const { return cells_[rowAt_[std::size_t(row - 1)]]; }

  void Put(std::uint8_t ch);
  void PutGlyph(std::uint8_t ch, std::uint32_t host = 0);
  void NewRow(bool wrapped);
  void ScrollUp();
  void ClearRow(int row, int fromCol, int toCol);

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  // Where each row's cells are kept: a window as wide as the screen
  // scrolls by moving these, not the cells.
  std::array<std::uint8_t, kRows> rowAt_{};
  int winLeft_ = 1, winTop_ = 1, winRight_ = kCols, winBottom_ = kRows;
  int curX_ = 1, curY_ = 1;
  std::uint8_t attr_ = 0x07;
  std::array<bool, kRows> continues_{};
  std::int64_t rowBytes_ = 0;
  Readers readers_;
};

}  // namespace wm
