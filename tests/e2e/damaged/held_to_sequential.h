// The rehearsal and the workers held to the sequential conversion on one
// installation: the real program run on fresh copies of it, always in the
// same directory, with the answers piped, then every promise checked.
#pragma once

#include <string>
#include <vector>

namespace wmtest::damaged {

struct Mismatch {
  std::string check;   // the promise broken: "verdict", "first stop", "--jobs 4: tree", ...
  std::string detail;  // a short account of the difference
};

struct Held {
  std::vector<Mismatch> mismatches;
  std::string outcome;  // how the rehearsal and the sequential conversion ended, one line
};

// Runs `wm2cv --check` (with one worker and with the default number) and
// `wm2cv --no-sync --jobs N` for N = 1, 2, 4, 8, each on a copy of
// `installation` made at `scratch`/run, and returns where they disagree:
// - each rehearsal leaves the installation as it was;
// - the two rehearsals give the same report;
// - the rehearsal's verdict and exit code are the conversion's (--jobs 1);
// - the first stop it lists is the line the conversion stops with;
// - every notice of the conversion is in the rehearsal's report, and up to
//   that stop the rehearsal lists no other;
// - --jobs 2, 4 and 8 give the transcript, the standard error, the log (but
//   for its first line, the date and command line), the exit code and the
//   trees (every file's bytes, which files are one) of --jobs 1;
// - no run dies of a signal, hangs, ends with an internal error or has a
//   sanitizer's report.
Held HoldToSequential(const std::string& installation, const std::string& scratch);

}  // namespace wmtest::damaged
