// A listing's whole entries converted from its source into its target: block
// by block on one thread, or, for a big listing, in ranges by several
// workers side by side. Both leave the same bytes, count the same entries
// and meet the same failure.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/files/file.h"
#include "platform/run/workers.h"

namespace wm {

// Whether a listing of `entries` whole entries is converted in ranges by
// the workers of `pool` (none, or one worker: never).
bool ConvertsInRanges(std::int64_t entries, const WorkerPool* pool);

// Converts every whole entry of `source` into `target`, block by block,
// one block in memory; the target written in one go, not reopened per
// entry. A block that reads fewer entries than the file's size promised
// is a short read, once the entries it did read are written.
void ConvertWholeEntries(fs::File& source, fs::File& target);

// The same, the ranges of the listing shared among this thread and the
// workers of `pool`, each range read in the same blocks, converted in a
// buffer of its own and written with one write at its offset. On a failure
// the target is cut where the block-by-block conversion leaves it, and the
// failure it would meet first is thrown, its entries counted. `cancelled`
// tells when an earlier unit's failure makes the work moot. The source is
// left at the end of its whole entries.
void ConvertWholeEntriesInRanges(fs::File& source, fs::File& target, WorkerPool& pool,
                                 const std::function<bool()>& cancelled);

}  // namespace wm
