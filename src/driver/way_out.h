// The way out of a conversion that stops: under its runtime error or stop,
// what to do about it (the advice the rehearsal gives for that cause) and
// the state it leaves: the steps completed, the Corvanta installation now
// partly converted, the sources rewritten in place, and that a new run
// after the mend is safe.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"
#include "platform/run/exit.h"

namespace wm {

// While one lives, every runtime error and stop reported is followed by
// its two rows; the conversion tells it each step it completes.
class WayOutOfTheConversion {
 public:
  explicit WayOutOfTheConversion(const Run& run);
  void Completed(const char* step);
  // The rows for the stop of the targets against the sources, whose lines
  // (one for each pair) the check has written.
  void SameFilesStop() const;

  // The rows for `f`.
  WayOut For(const Failure& f) const;

 private:
  const Run& run_;
  std::vector<std::string> completed_;  // in order, "(left out)" after one that was
  TellingTheWayOut telling_;
};

}  // namespace wm
