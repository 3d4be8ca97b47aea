// Every file the conversion reads or writes, unit by unit in the order of
// the steps, with the paths the converters' own functions build: the list
// the check before the first write works from, so that it can never drift
// from what the steps do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/directories.h"

namespace wm {

// How a target is written, which decides what a link can make it destroy.
enum class TargetWrite : std::uint8_t {
  kCreate,   // created or truncated, links followed: the file it names
  kAppend,   // appended to (the run's log)
  kReplace,  // written beside it and renamed over it: the file a link ends at
  kCopy,     // a record copy, left untouched when it is its own source's file
  kListing,  // a listing: replaced when it is its own source's file, else created
};

struct RunTarget {
  std::string path;
  TargetWrite how = TargetWrite::kCreate;
  int from = -1;    // the unit's source it is converted from, if any
  int needs = -1;   // a source of the unit without which it is not written
  int unless = -1;  // a source of the unit with which it is not written
};

struct RunSource {
  std::string path;
  bool readBack = false;  // written by an earlier step of the run, then read
};

struct RunUnit {
  enum class Kind : std::uint8_t { kFixed, kMessageArea, kListing };
  std::uint32_t serial = 0;  // its place in the walk, from 0
  Kind kind = Kind::kFixed;
  std::string fileBase;  // a message area's
  std::vector<RunSource> sources;
  std::vector<RunTarget> targets;
};

struct RunFilesWanted {
  bool messageTargets = true;      // the areas' .HDR and .DAT: the message bases are converted
  std::optional<std::string> log;  // the default log, when the run writes one
};

// Calls `visit` for every unit: the fixed files of each step, one unit per
// message area of BOARDS.DAT (its .BRD and .MIX always; the old board's
// message files are never to be written over) and one per listing of
// UPLOADS.DAT. Areas and listings the steps would skip for their names are
// left out. Quiet: a file that cannot be read gives no units.
void WalkFilesOfTheConversion(const Directories& dirs, const RunFilesWanted& want,
                              const std::function<void(const RunUnit&)>& visit);

// Every record of BOARDS.DAT as the MBASES.DAT record the conversion makes
// of it, in order.
void ForEachAreaRecord(const Directories& dirs, const std::function<void(const Byte*)>& visit);

}  // namespace wm
