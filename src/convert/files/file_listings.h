// Every file area's .DIR listing converted entry by entry, under a one-row
// display of the listing being converted.
#pragma once

namespace wm {

void ConvertFileListings();

}  // namespace wm
