// Asking for the two installations and reading their directories.
#pragma once

#include <string_view>

namespace wm {

// Runs the two directory questions and fills the six directory strings.
// Returns with the cursor at column 1 of a cleared row.
void LocateInstallations();

// True when a directory search for the path finds an entry of any kind.
bool FileExists(std::string_view path);

}  // namespace wm
