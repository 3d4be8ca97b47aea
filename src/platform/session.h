// The console of a real run: the process's standard input and output, drawn
// as a terminal or written as a transcript, and the signals that end it.
#pragma once

#include <memory>

#include "platform/face.h"
#include "platform/keyboard.h"

namespace wm {

class ConsoleSession {
 public:
  // Installs the console for this run. Null when standard output is a
  // terminal smaller than 80 x 24; the message has gone to standard error.
  static std::unique_ptr<ConsoleSession> Open();
  // Leaves the output complete and the terminal as it was found.
  ~ConsoleSession();

 private:
  ConsoleSession(bool inputTerminal, bool outputTerminal);
  std::unique_ptr<RawTerminalInput> raw_;
  FdKeySource keys_;
  std::unique_ptr<Face> face_;
};

// Ctrl-C, Ctrl-\, a termination or a hang-up ends the run at once:
// temporary files removed, the terminal restored, exit code 130 for Ctrl-C
// and 128 + the signal's number for the others, which also leave the line
// "Conversion stopped by signal SIGTERM." (or SIGQUIT, SIGHUP) on the
// standard error. Ctrl-Z restores the terminal before the stop; the continue
// puts raw keys back and redraws the screen, as does a resized window. A
// closed output pipe is not a reason to stop.
void InstallExitSignals();

}  // namespace wm
