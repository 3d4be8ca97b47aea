// The running count both long passes show: "[n] of [total]" and a unit, the
// brackets in light blue and the numbers and words in light cyan.
#pragma once

#include <cstdint>
#include <string_view>

namespace wm {

// Writes the count at the cursor and marks a consistent point for the
// terminal. Leaves the colour at light cyan.
void WriteRunningCount(std::int64_t number, std::int64_t total, std::string_view unit);

}  // namespace wm
