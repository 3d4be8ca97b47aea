// Every file area's .DIR listing converted entry by entry, under a one-row
// display of the listing being converted.
#pragma once

#include <string>

#include "common/bytes.h"
#include "common/directories.h"
#include "convert/run.h"

namespace wm {

void ConvertFileListings(const Run& run);

// The listing of one UPLOADS.DAT record: its name and the DOS paths of its
// source and its target (in the area's own directory when the record says
// so, else in the data directories). A name that is not a plain file name
// (see IsPlainFileName) is never opened: the area is skipped.
struct ListingPaths {
  std::string name;
  std::string source;
  std::string target;
};
ListingPaths ListingPathsOf(const Directories& dirs, const Byte* areaRecord);

}  // namespace wm
