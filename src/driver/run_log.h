// The run's log (WM2CV.LOG beside CORVANTA.DAT, the file of --log, or none):
// a face of the screen from the first line on, written to its file once
// the file is known.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/run.h"

namespace wm {

// The default log's name, in the directory of CORVANTA.DAT.
inline constexpr char kDefaultLogName[] = "WM2CV.LOG";

// For the length of a run: the log face attached to the console, when the
// options want a log. With --log FILE the file is opened at once.
class RunLogScope {
 public:
  explicit RunLogScope(const Options& options);
  // Writes the last rows and closes the log (before the console's faces
  // finish).
  ~RunLogScope();
  RunLogScope(const RunLogScope&) = delete;
  RunLogScope& operator=(const RunLogScope&) = delete;
};

// Once the directory of CORVANTA.DAT is known: opens the default log there
// (unless --log or --no-log said otherwise), writing the lines kept so far.
void OpenRunLog(const Run& run);

// The default log a conversion with this run's options writes (appends to)
// once the directories are known, or nullopt with --log or --no-log. A
// rehearsal answers for the conversion it rehearses.
std::optional<std::string> DefaultLogFile(const Run& run);

// True when the run has a log and it holds every line so far (or keeps
// them until its file is known).
bool RunLogWhole();

// For a text the pager may leave partly unshown: `write` runs once with the
// console muted and the log alone told of its rows, so that the log holds
// all of it when this is made; the log then hears nothing for as long as
// this lives, while the same text is shown on the screen (written by the
// caller), and counts what that leaves on the screen as written. Without a
// log `write` is not run here.
class LoggedAhead {
 public:
  explicit LoggedAhead(const std::function<void()>& write);
  ~LoggedAhead();
  LoggedAhead(const LoggedAhead&) = delete;
  LoggedAhead& operator=(const LoggedAhead&) = delete;
};

// Lines for the log alone (UTF-8, each ending with a line end), after every
// line shown so far; nothing without a log. Given at the start of a row,
// never while the console is muted.
void WriteToLogAlone(std::string_view lines);

}  // namespace wm
