// The call history: ZLOG.DAT copied into HISTORY.DAT in reverse order, under
// a countdown of the record numbers.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

void ConvertCallHistory(const Directories& dirs);

// zlog.dat of the source's data directory, history.dat of the target's.
FilePair CallHistoryFiles(const Directories& dirs);

}  // namespace wm
