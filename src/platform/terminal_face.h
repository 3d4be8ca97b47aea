// The face for a terminal: draws the screen model with ANSI escape
// sequences, sending only what differs from what the terminal shows, at most
// about 30 times a second while work goes on.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "platform/face.h"

namespace wm {

class TerminalFace : public Face {
 public:
  TerminalFace(Screen& screen, int outFd);
  ~TerminalFace() override;
  void Refresh(bool urgent) override;
  void Finish() override;
  bool IsTerminal() const override { return true; }

  // Leaves the terminal's attributes reset and the cursor below the
  // contents; safe in a signal handler.
  static void RestoreFromSignal();

 private:
  void Draw();
  void Send(const std::string& s);

  Screen& screen_;
  int outFd_;
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown_;
  bool shownValid_ = false;
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point last_{};
  bool finished_ = false;
};

}  // namespace wm
