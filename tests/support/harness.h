// Runs the whole program in-process with scripted keys, the way a pipe would
// feed it, and gives back what it left: exit code, screen and transcript.
#pragma once

#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/console/screen.h"
#include "platform/outcome/notice.h"

namespace wmtest {

struct RunResult {
  int exitCode = -1;
  std::string transcript;  // what a piped run writes to standard output
  wm::Screen screen;       // the screen model at the end
  wm::Screen beforeClear;  // the screen just before the window was last cleared
  wm::Directories dirs;    // the run's directory strings, as far as it found them
  // Row text of an absolute screen row (1-based), trailing blanks removed.
  std::string Row(int row) const { return screen.RowText(row); }
  // The first screen row that begins with `text`, or 0.
  int RowBeginning(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (Row(row).rfind(text, 0) == 0) return row;
    return 0;
  }
};

// `cwd` is the host directory relative DOS paths start from; `args` are the
// command-line options (for example {"--drive", "D=/tmp/x"}).
RunResult RunProgram(const std::string& keys, const std::string& cwd,
                     const std::vector<std::string>& args = {});

// The notices the last RunProgram's run kept, in the order it raised them
// (its stream ends with it).
const std::vector<wm::note::Notice>& NoticesOfLastRun();

// The text without its blanks and line ends: a line the 80 columns wrapped
// (its row's trailing blank dropped) reads as one.
std::string Flat(const std::string& text);

}  // namespace wmtest
