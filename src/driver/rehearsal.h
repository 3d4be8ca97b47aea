// The rehearsal: the conversion's own steps run through the file door's
// rehearsal mode, every finding reported, nothing written.
#pragma once

#include "convert/run.h"

namespace wm {

// Runs every step, reports what the conversion would meet and ends with the
// verdict; returns the exit code (0 would complete, 1 would stop).
int RunRehearsal(Run& run);

}  // namespace wm
