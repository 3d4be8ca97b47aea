// A shell in a tmux pane of its own (a private server socket, in a temporary
// directory removed with the pane: tmux leaves its socket behind), for running
// the real binary on a real terminal: keys typed with send-keys, the screen
// read back with capture-pane.
#pragma once

#include <string>

#include "support/fixture.h"

namespace wmtest {

class TmuxPane {
 public:
  static bool Available();

  TmuxPane(const std::string& cwd, int cols = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Run(const std::string& tmuxArgs);
  void Type(const std::string& text);   // literally, no key names
  void Keys(const std::string& keys);   // key names: Enter, C-c, y
  std::string Screen(bool colours = false);
  // Waits until the screen shows `text` (capture-pane drops trailing blanks).
  bool WaitFor(const std::string& text, int seconds = 20);
  // Types a command line that ends the pane's program's run with EXIT=code.
  void Start(const std::string& command);
  // Answers the converter's first three questions: Y, then the two
  // directories. False when a question did not show.
  bool AnswerUpToTheDirectories(const std::string& target, const std::string& source);
  // Waits for the run's end (EXIT=), pressing a key at each "-- more --"
  // of a paged report; false when it did not end in time.
  bool PageToTheEnd(int seconds = 60);
  // From the question for STATUS.DAT on: `source` as its answer, the
  // message bases left out, every page shown; false when a question did
  // not show or the run did not end in time.
  bool AnswerTheSourceAndEnd(const std::string& source);
  // True when the terminal is back in canonical mode with echo.
  bool TerminalIsSane();

 private:
  TempDir socketDir_;
  std::string socket_;
};

}  // namespace wmtest
