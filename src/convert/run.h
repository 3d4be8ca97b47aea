// One run of the conversion or of its rehearsal: what the operator asked
// for, the six directories, and what the run learns on its way that the
// steps share. The driver makes one when the run begins and hands it to
// every step; a new run starts from a new one, so nothing of an earlier
// run is left to forget.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/files/file_system.h"
#include "platform/run/notices.h"
#include "platform/run/workers.h"

namespace wm {

// The command line: what the operator asked for before the run starts.
struct Options {
  bool check = false;                      // --check: rehearse, write nothing
  std::optional<std::string> corvantaDir;  // --corvanta DIR: where CORVANTA.DAT is
  std::optional<std::string> wendmoorDir;  // --wendmoor DIR: where STATUS.DAT is
  bool yes = false;                        // --yes: answers "Would you like to continue?"
  std::optional<bool> messages;            // --messages / --no-messages
  std::optional<std::string> logFile;      // --log FILE
  bool noLog = false;                      // --no-log
  int jobs = 0;                            // --jobs N: the workers the steps share their work among (0: not given)
  bool noSync = false;                     // --no-sync: leave the written files to the page cache
  bool keepGoing = false;                  // --keep-going: leave a damaged unit and go on
  bool noPager = false;                    // --no-pager: the summary shown whole, never paged
  std::vector<std::string> commandLine;    // the arguments as given, for the log's header
};

struct Run {
  Options options;
  Directories dirs;  // filled once the two installations are found
  // The fixed files of every step and of the run itself (its log), from
  // the driver's table of steps: no message area's .HDR or .DAT may be one.
  std::vector<FixedFile> fixedFiles;
  // The answer to the question about the message bases, once asked.
  std::optional<bool> messages;
  // The file system the run goes to, chosen when it begins: the real one,
  // or the rehearsal's.
  fs::FileSystem* files = nullptr;
  // What the run raises, from its first notice to its summary: the stream
  // current while the run lives.
  note::Stream notices;
  note::CurrentStream currentNotices{notices};
  // The workers every step shares its work among; none with one worker.
  std::unique_ptr<WorkerPool> workers;
};

}  // namespace wm
