// Notices as whole lines on the standard error, for when the standard error
// is not the terminal the screen is drawn on: a piped or redirected run
// still has every runtime error, stop and notice in one line each.
#pragma once

#include "platform/notices.h"

namespace wm {

class ErrorLines : public note::Listener {
 public:
  explicit ErrorLines(int fd = 2) : fd_(fd) {}
  void OnNotice(const note::Notice& n) override;

 private:
  int fd_;
};

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b);

}  // namespace wm
