// The main configuration: STATUS.DAT into the installer's CORVANTA.DAT, with
// NODE1.DAT written from MODEM.DAT on the way.
#pragma once

#include <string>

#include "common/directories.h"
#include "common/file_pair.h"
#include "convert/config/main_config_layout.h"

namespace wm {

void ConvertMainConfig(const Directories& dirs);

// STATUS.DAT in the source's configuration directory, and the installer's
// CORVANTA.DAT, which is read and then replaced whole.
FilePair MainConfigFiles(const Directories& dirs);

// Overwrites the converted fields of `target` (read from CORVANTA.DAT) with
// those of `source`, the constants and the generated tables, and checks the
// sysop file directory (which may write its message, and raise its notice
// about `sourcePath`, the STATUS.DAT read).
void ApplyMainConfig(TgtConfigRec& target, const SrcConfigRec& source, const std::string& sourcePath);

}  // namespace wm
