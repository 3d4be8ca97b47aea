// The account written after the closing notes: directories, what each step
// did, every notice of the run again, the time taken and the outcome.
#pragma once

#include <chrono>

#include "common/directories.h"

namespace wm {

void WriteSummary(const Directories& dirs, std::chrono::steady_clock::duration elapsed);

}  // namespace wm
