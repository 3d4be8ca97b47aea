// The command line: what the operator asked for before the run starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/run/workers.h"

namespace wm {

struct Options {
  bool check = false;                      // --check: rehearse, write nothing
  std::optional<std::string> corvantaDir;  // --corvanta DIR: where CORVANTA.DAT is
  std::optional<std::string> wendmoorDir;  // --wendmoor DIR: where STATUS.DAT is
  bool yes = false;                        // --yes: answers "Would you like to continue?"
  std::optional<bool> messages;            // --messages / --no-messages
  std::optional<std::string> logFile;      // --log FILE
  bool noLog = false;                      // --no-log
  int jobs = DefaultWorkerCount();         // --jobs N
  bool noSync = false;                     // --no-sync: leave the written files to the page cache
  std::vector<std::string> commandLine;    // the arguments as given, for the log's header
};

// Parses the arguments (drive mappings are applied at once). Returns the exit
// code to end with at once (after --help, --version or a usage error), or -1
// to go on with `out` filled in.
int ParseOptions(const std::vector<std::string>& args, Options& out);

// The program's name and version as --version prints them ("wm2cv 1.21").
const char* VersionText();

}  // namespace wm
