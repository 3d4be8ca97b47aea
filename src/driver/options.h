// The command line, read into the run's Options (convert/run.h).
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"

namespace wm {

// Parses the arguments (drive mappings are applied at once). Returns the exit
// code to end with at once (after --help, --version or a usage error), or -1
// to go on with `out` filled in.
int ParseOptions(const std::vector<std::string>& args, Options& out);

// The program's name and version as --version prints them ("wm2cv 1.21").
const char* VersionText();

}  // namespace wm
