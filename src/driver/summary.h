// The account written after the closing notes: directories, what each step
// did, every notice of the run again, the time taken and the outcome.
#pragma once

#include <chrono>
#include <vector>

#include "common/directories.h"
#include "platform/outcome/notice.h"

namespace wm {

// `left`: the notices of the units the run left (--keep-going), listed first.
void WriteSummary(const Directories& dirs, std::chrono::steady_clock::duration elapsed,
                  const std::vector<note::Notice>& left = {});

}  // namespace wm
