// The account written after the closing notes: directories, what each step
// did, every notice of the run again, the time taken and the outcome.
#pragma once

#include <chrono>

#include "common/directories.h"
#include "driver/left_units.h"

namespace wm {

// `left`: the units the run left (--keep-going), listed first.
void WriteSummary(const Directories& dirs, std::chrono::steady_clock::duration elapsed,
                  const LeftUnits* left = nullptr);

}  // namespace wm
