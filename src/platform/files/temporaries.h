// The temporaries a replacement writes beside the file it replaces: named
// so that a leftover of a killed run is told from anything else, and
// listed where a signal handler can remove them (RemoveTemporaries).
#pragma once

#include <string>

namespace wm::fs {

// ".NAME.wm2cv-" and a random tail, for a temporary beside NAME.
std::string TemporaryName(const std::string& name);

// A temporary this run made, put on the list (its place, or -1 when the
// list is full), and taken off again.
int RegisterTemp(const std::string& host);
void UnregisterTemp(int slot);

// Removes the temporaries an earlier run, killed before it could clean up,
// left beside `name` in `dir`.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name);

}  // namespace wm::fs
