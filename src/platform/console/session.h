// The console of a real run: the keys from standard input; the screen drawn
// on the terminal (standard output, or the controlling terminal when only
// the input is one) and a plain transcript on a standard output that is not
// a terminal; notices on a standard error that is not the screen's
// terminal; and the signals that end the run.
#pragma once

#include <memory>

#include "platform/console/face.h"
#include "platform/console/keyboard.h"
#include "platform/outcome/notice.h"

namespace wm {

class ConsoleSession {
 public:
  // Installs the console for this run. Null when the screen's terminal is
  // smaller than 80 x 24; the message has gone to standard error.
  static std::unique_ptr<ConsoleSession> Open();
  // Leaves the output complete and the terminal as it was found.
  ~ConsoleSession();

 private:
  // `screenFd` is the terminal to draw on, or -1; `ownFd` closes it at the end.
  ConsoleSession(bool inputTerminal, int screenFd, bool ownFd, bool transcript);
  std::unique_ptr<RawTerminalInput> raw_;
  FdKeySource keys_;
  std::unique_ptr<Face> screen_;
  std::unique_ptr<Face> transcript_;
  std::unique_ptr<note::Listener> errors_;
  int screenFd_ = -1;
  bool ownFd_ = false;
};

// Ctrl-C, Ctrl-\, a termination or a hang-up ends the run at once:
// temporary files removed, the terminal restored, exit code 130 for Ctrl-C
// and 128 + the signal's number for the others, which also leave the line
// "Conversion stopped by signal SIGTERM." (or SIGQUIT, SIGHUP) on the
// standard error. Ctrl-Z restores the terminal before the stop; the continue
// puts raw keys back and redraws the screen, as does a resized window. A
// closed output pipe is not a reason to stop, nor a file-size limit: the
// write fails instead, as on a full disk.
void InstallExitSignals();

// Out of memory before the console is open, or while it opens: the line of
// runtime error 203 where the console would have put it, written straight
// out without allocating: the standard output (the screen or the
// transcript), the terminal the screen would be drawn on when that is
// another, and the standard error unless it is that terminal. Returns 203.
int ReportOutOfMemoryWithoutConsole();

}  // namespace wm
