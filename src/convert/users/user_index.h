// The user-name index: NAMES.LST copied record by record into USERS.IDX.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

void ConvertUserIndex(const Directories& dirs);

// NAMES.LST of the source's data directory, USERS.IDX of the target's.
FilePair UserIndexFiles(const Directories& dirs);

}  // namespace wm
