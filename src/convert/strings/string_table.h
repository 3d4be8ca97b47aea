// The prompt string table: STRING.DAT into the target's larger STRING.DAT.
#pragma once

#include "common/file_pair.h"

namespace wm {

void UpdateStringTable();

// string.dat of the source's data directory, STRING.DAT of the target's.
FilePair StringTableFiles();

}  // namespace wm
