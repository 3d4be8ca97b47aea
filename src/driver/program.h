// The whole run: options, console set-up, the conversion, the way out.
#pragma once

#include "convert/run.h"

namespace wm {

// The conversion itself, from the banner to the closing notes. Ends by
// throwing ProgramExit once a stop or a runtime error of a step was
// reported, or the Failure met outside the steps, for RunGuarded to report.
void RunConversion(Run& run);

// Runs the conversion as `run` (a fresh one, its options parsed) and
// returns the exit code of whichever way it ended (normal end, orderly
// stop, runtime error, out of memory).
int RunGuarded(Run& run);

}  // namespace wm
