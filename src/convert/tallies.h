// What the steps count for the summary, each a counter of the notice
// stream's (note::Add): the stream keeps the sums, the step table says what
// each one is called.
#pragma once

#include <cstddef>

#include "platform/run/notices.h"

namespace wm::tally {

enum : std::size_t {
  kAreasConverted,
  kAreasSkipped,
  kMessages,
  kTextLines,
  kDatBytes,
  kUsers,
  kMacros,
  kFileAreas,
  kListingEntries,
  kListingsEmpty,
  kRecords,
  kCount
};
static_assert(kCount <= note::kCounters, "the notice stream keeps too few counters a step");

}  // namespace wm::tally
