// The whole run: options, console set-up, the conversion, the way out.
#pragma once

#include <string>
#include <vector>

#include "driver/options.h"

namespace wm {

// The conversion itself, from the banner to the closing notes. Ends by
// throwing ProgramExit once a stop or a runtime error of a step was
// reported, or the Failure met outside the steps, for RunGuarded to report.
void RunConversion();

// Runs the conversion and returns the exit code of whichever way it ended
// (normal end, orderly stop, runtime error, out of memory).
int RunGuarded();

// Parses the options into the run's own (see ParseOptions); returns the exit
// code to end with at once, or -1 to go on with the conversion.
int ApplyOptions(const std::vector<std::string>& args);
// The options of this run, as ApplyOptions left them.
const Options& RunOptions();

}  // namespace wm
