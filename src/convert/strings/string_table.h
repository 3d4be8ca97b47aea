// The prompt string table: STRING.DAT into the target's larger STRING.DAT.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

void UpdateStringTable(const Directories& dirs);

// string.dat of the source's data directory, STRING.DAT of the target's.
FilePair StringTableFiles(const Directories& dirs);

}  // namespace wm
