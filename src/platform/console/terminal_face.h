// The face for a terminal: draws the screen model with ANSI escape
// sequences, sending only what differs from what the terminal shows, at most
// about 30 times a second while work goes on. Drawing allocates nothing, so
// the last report of a run out of memory still reaches the screen.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "platform/console/face.h"

namespace wm {

class TerminalFace : public Face {
 public:
  // Colours unless NO_COLOR is set (and not empty) in the environment.
  TerminalFace(Screen& screen, int outFd);
  ~TerminalFace() override;
  void Refresh(bool urgent) override;
  void Finish() override;
  bool IsTerminal() const override { return true; }
  void Hold() override { held_ = true; }

  // Leaves the terminal's attributes reset and the cursor below the
  // contents; safe in a signal handler.
  static void RestoreFromSignal();
  // The terminal no longer shows what was drawn (a continue after a stop, a
  // resized window): the next refresh clears it and draws the whole screen
  // again, or waits while the window is smaller than 80 x 24. Safe in a
  // signal handler.
  static void RedrawFromSignal();

 private:
  void Draw();
  void DrawPlain();  // the rows as lines, for a window too small at the end
  void Put(const char* s, std::size_t n);
  void Put(const char* s);
  void PutNumber(int n);
  void Flush();
  bool WindowTooSmall() const;

  Screen& screen_;
  int outFd_;
  bool colour_;
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown_;
  bool shownValid_ = false;
  bool tooSmall_ = false;
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point last_{};
  bool finished_ = false;
  bool held_ = false;
  // What goes to the terminal, sent whenever it fills and after each draw.
  std::array<char, 1 << 14> out_;
  std::size_t outLen_ = 0;
};

}  // namespace wm
