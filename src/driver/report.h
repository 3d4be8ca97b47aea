// Lines the summary and the rehearsal's report share.
#pragma once

#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/run/notices.h"

namespace wm {

// The six directories, each as the DOS path and the host directory it
// resolved to, one line each after a heading.
void WriteDirectories(const Directories& dirs);

// The host directory a DOS directory string stands for, or a note that it
// cannot be found.
std::string HostDirectory(const std::string& dosDir);

// What the conversion does where the notice was raised: "would stop here
// (exit code 1)", "skips the area and goes on", ... `would` chooses the
// rehearsal's wording.
std::string WhatItDoes(const note::Notice& n, bool would);

// What went wrong where, as the advice needs it: of a notice that ends a
// run or of a failure being reported.
struct Trouble {
  int error = 0;         // the runtime error's number; 0 for a stop
  std::string dosPath;   // the file concerned, or empty
  std::string host;      // where it resolved, when known
  std::string advice;    // what its raiser said can be done, or empty
  std::string reason;    // the system's words for the error, when known
  std::string step;      // the step it was met in
  bool keepingGoing = false;  // the run goes on past a unit's failure already
};

// What the operator can do, from the cause found by looking at the path:
// a drive no --drive maps, a directory on the way that is not there (one
// of Corvanta's, or on a relative path), a file that may not be opened or
// ends inside a record; else the raiser's own advice, or the remedy for
// the error; else where the file was looked for, and nothing more.
std::string AdviceFor(const Trouble& t, const Directories& dirs);

// The same for a notice: for one that ends a run or a unit left, as above;
// for a warning whose path has such a cause on its way, that cause's; for
// the others their own advice (empty when nothing is clear).
std::string AdviceFor(const note::Notice& n, const Directories& dirs);

// A kind of notice as the word before "notice" or "finding": "skip",
// "in-place", "runtime error", ...
const char* KindWord(note::Kind k);

// The line that stands for the `n` notices of one kind a step raised past
// the ones kept: "and 5 more skip notices, every one in the log." `noun` is
// "notice" or "finding"; `inLog` true when the log holds them (else the
// standard error does, when whole lines go there, or nothing).
std::string MoreOfKind(std::int64_t n, note::Kind k, const char* noun, bool inLog);
// Where those `n` are: "every one in the log" ("in the log" for one), on
// the standard error, or "not kept".
const char* WhereKept(std::int64_t n, bool inLog);

// "1 notice", "3 notices".
std::string Counted(std::int64_t n, const char* one, const char* many);

// The one way warnings and notes are counted to the operator: "2 warnings
// and 14 notes", "no warning and 1 note".
std::string WarningsAndNotes(const note::Counts& c);

// The colour of a line that ends with such a count: light red with a
// warning, yellow with notes alone, light green with neither.
int CountColor(const note::Counts& c);

// What a run's last line counts: its notices, and what the new board lacks
// as a whole (no user converted; no message area though BOARDS.DAT lists
// some), each a row of its own above that line and a warning of the count
// (unless its step raised one already, which then stands for it).
struct RunTally {
  note::Counts counts;
  std::vector<std::string> gaps;
};
// `would` chooses the rehearsal's wording.
RunTally TallyOfTheRun(bool would);

// The rows of `tally.gaps`, in light red.
void WriteGaps(const RunTally& tally);

}  // namespace wm
