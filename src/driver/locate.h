// Asking for the two installations and reading their directories.
#pragma once

#include <string_view>

#include "convert/run.h"

namespace wm {

// Runs the two directory questions (or takes the answers the options give)
// and fills the run's six directory strings. Returns with the cursor at
// column 1 of a cleared row.
void LocateInstallations(Run& run);

// True when a directory search for the path finds an entry of any kind.
bool FileExists(std::string_view path);

}  // namespace wm
