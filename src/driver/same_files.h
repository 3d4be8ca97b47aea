// Before the first byte is written, every target the conversion creates,
// truncates, appends to or replaces is set against every source it reads,
// by identity (device and inode, links followed). A target that is one file
// with a source would destroy it, unless the conversion rewrites that file
// in place by design (a listing onto itself, CORVANTA.DAT, a file of a data
// directory that both installations share, reached by the same name): each
// such pair is a stop before anything is written.
#pragma once

#include <string>

#include "convert/run.h"

namespace wm {

// The name the check goes by among the steps (the rehearsal's report, the
// notices).
inline constexpr const char kSameFilesStep[] = "Targets and sources";

struct SameFiles {
  bool stops = false;     // a target would destroy a source: nothing may be written
  bool logIsOne = false;  // the default log is such a target: it is not to be opened
};

// Raises a stop for each pair (a row of its own on the screen, light red)
// as a step of its own, and a warning (a row as well) for each target that
// is a symbolic link to somewhere outside both installations. When only
// areas' files make pairs and the message-base question has no answer yet,
// it is asked first: its answer decides whether they are targets at all.
SameFiles CheckTargetsAgainstSources(Run& run);

// For the rehearsal's store: false when `hostPath` (a host path) is known
// not to be a file the conversion reads, that is, none of the sources the
// last check enumerated in a rehearsal (MBASES.DAT and CORVANTA.DAT among
// them, since they are read back), compared by directory and by name
// without regard to case. True for any file until such a check has run.
// Safe on any thread once the check is over.
bool ReadByTheConversion(const std::string& hostPath);

}  // namespace wm
