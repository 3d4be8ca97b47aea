// The file-area definitions: UPLOADS.DAT copied into FBASES.DAT.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

void ConvertFileAreas(const Directories& dirs);

// UPLOADS.DAT of the source's data directory (which the listings are walked
// from too), FBASES.DAT of the target's.
FilePair FileAreaFiles(const Directories& dirs);

}  // namespace wm
