// The main configuration: STATUS.DAT into the installer's CORVANTA.DAT, with
// NODE1.DAT written from MODEM.DAT on the way.
#pragma once

#include "convert/config/main_config_layout.h"

namespace wm {

void ConvertMainConfig();

// Overwrites the converted fields of `target` (read from CORVANTA.DAT) with
// those of `source`, the constants and the generated tables, and checks the
// sysop file directory (which may write its message).
void ApplyMainConfig(TgtConfigRec& target, const SrcConfigRec& source);

}  // namespace wm
