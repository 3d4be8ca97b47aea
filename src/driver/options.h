// The command line, read into the run's Options (convert/run.h).
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"

namespace wm {

// Parses the arguments (drive mappings are applied at once) as getopt_long
// does: a value after its option or an '=', a unique prefix of a long name
// for the name. Returns the exit code to end with at once (after --help,
// --version or a usage error, said on the standard error), or -1 to go on
// with `out` filled in. May be called again for another line.
int ParseOptions(const std::vector<std::string>& args, Options& out);

// With the input not a terminal, answers come either all from the options
// or all from the input: when some are options, each question the run asks
// (the conversion and the rehearsal ask the same four) needs its own. Says
// the ones missing and returns the usage exit code, or returns -1.
int CheckAnswersGiven(const Options& options, bool inputIsTerminal);

// The program's name and version as --version prints them ("wm2cv 1.21"),
// from the version the build sets.
const char* VersionText();

}  // namespace wm
