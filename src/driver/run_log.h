// The run's log (WM2CV.LOG beside CORVANTA.DAT, the file of --log, or none):
// a face of the screen from the first line on, written to its file once
// the file is known.
#pragma once

#include <cstdint>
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

// How the run came to its end, for the log's last line.
enum class RunEnd {
  kCompleted,    // the conversion ran to its end
  kExited,       // a way out reported with its exit code (a stop, a runtime error, a "no")
  kOutOfMemory,  // runtime error 203
  kInternal,     // a fault of the program itself
};

// The line the log ends with, "=== ended: completed, exit 0, 0.52 s": how
// the run ended and its exit code (the time the run took after a
// completion). Allocates nothing, so a run out of memory still says it.
void EndRunLog(const Run& run, RunEnd end, int code);
// The conversion completed, leaving `units` (--keep-going): its way out,
// with the first one's code, is a completion for the log's last line.
void CompletedLeaving(std::int64_t units);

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
