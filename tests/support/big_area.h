// A message area big enough that its conversion takes a few seconds: a
// sparse .BRD of headers with 65535-byte texts (holes, read as zero bytes)
// and its .MIX, with the area's target files pointing at /dev/null so the
// run writes nothing to disk.
#pragma once

#include <string>

namespace wmtest {

// Replaces the area `fileBase` of the sample under `root` (its
// wendmoor/msgs files; corvanta/msgs gets the two links).
void MakeBigArea(const std::string& root, const std::string& fileBase, int messages = 16000);

}  // namespace wmtest
