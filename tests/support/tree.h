// Whole directory trees for the end-to-end tests: cheap copies, snapshots of
// every file's bytes, and the comparison of a tree after a run with the
// trees it may legitimately hold.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.h"

namespace wmtest {

// Relative path ("wendmoor/data/USER.LST") -> bytes, for every regular file
// under the root; symbolic links are listed with the bytes "-> target".
using Snapshot = std::map<std::string, Bytes>;

Snapshot TakeSnapshot(const std::string& root);
// Copies a tree (files, directories, symbolic links as links).
void CopyTree(const std::string& from, const std::string& to);

// Writes the sample installation pair into `dir` with the sample writer.
void WriteSample(const std::string& dir, const std::string& options = "");

// Every file of `before` under `prefix` is still there with the same bytes,
// except the files named in `converted`, which hold the bytes of `after`
// instead (or, when `orOriginal`, either). Returns the complaints, one a line.
std::string SourceChanges(const Snapshot& before, const Snapshot& now, const std::string& prefix,
                          const Snapshot& converted = {}, bool orOriginal = false);

// Names of files in `now` that are in neither `a` nor `b` (a temporary file
// left behind, a stray target).
std::vector<std::string> StrayFiles(const Snapshot& now, const Snapshot& a, const Snapshot& b);

// A tree as a run must leave it alone: every file's bytes and every
// entry's modification time (directories included).
struct TreeState {
  Snapshot bytes;
  std::map<std::string, std::pair<long long, long>> times;
  bool operator==(const TreeState& o) const { return bytes == o.bytes && times == o.times; }
};
TreeState StateOf(const std::string& root);

// The paths of `s` whose names end in ".DIR" below `prefix`.
Snapshot Select(const Snapshot& s, const std::string& prefix, const std::string& suffix = "");

}  // namespace wmtest
