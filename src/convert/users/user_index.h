// The user-name index: NAMES.LST copied record by record into USERS.IDX.
#pragma once

#include "common/file_pair.h"

namespace wm {

void ConvertUserIndex();

// NAMES.LST of the source's data directory, USERS.IDX of the target's.
FilePair UserIndexFiles();

}  // namespace wm
