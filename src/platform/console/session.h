// The console of a real run: the keys from standard input; the screen drawn
// on the terminal (standard output, or the controlling terminal when only
// the input is one), or the plain transcript there when TERM is dumb or
// unset; a plain transcript on a standard output that is not a terminal;
// and what the run's signal handlers need of that terminal.
#pragma once

#include <functional>
#include <memory>

#include "platform/console/face.h"
#include "platform/console/keyboard.h"

namespace wm {

class ConsoleSession {
 public:
  // Installs the console for this run. Null when the screen's terminal is
  // smaller than 80 x 24; the message has gone to standard error. Once the
  // console is installed, `opened` is told the terminal the screen is drawn
  // on (-1 for none), as the last part of opening: what it throws leaves no
  // console behind, as any other failure to open.
  static std::unique_ptr<ConsoleSession> Open(const std::function<void(int screenFd)>& opened = {});
  // Leaves the output complete and the terminal as it was found.
  ~ConsoleSession();

  // For the run's signal handlers, each safe in one. The run ends: the
  // terminal's modes and attributes as they were found.
  static void RestoreFromSignal();
  // A stop (Ctrl-Z): the same, to be undone by ContinueFromSignal.
  static void SuspendFromSignal();
  // After the stop: raw keys again (in the foreground), and the whole
  // screen drawn anew at the next refresh, which a waiting key read makes
  // at once.
  static void ContinueFromSignal();
  // The window has another size: the screen drawn anew, as after a stop.
  static void ResizedFromSignal();

 private:
  // `screenFd` is the terminal to draw on, or -1; `ownFd` closes it at the end.
  ConsoleSession(bool inputTerminal, int screenFd, bool ownFd, bool transcript,
                 const std::function<void(int screenFd)>& opened);
  std::unique_ptr<RawTerminalInput> raw_;
  FdKeySource keys_;
  std::unique_ptr<Face> screen_;
  std::unique_ptr<Face> transcript_;
  int screenFd_ = -1;
  bool ownFd_ = false;
};

}  // namespace wm
