// The network settings: the first record of the source NETWORK.DAT becomes
// the target's NETWORK.DAT, or the step is skipped with a message.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"
#include "convert/config/network_layout.h"

namespace wm {

void ConvertNetworkConfig(const Directories& dirs);

// NETWORK.DAT of the source's data directory and of the target's.
FilePair NetworkFiles(const Directories& dirs);

TgtNetworkRec BuildNetworkRecord(const SrcNetworkRec& source);

}  // namespace wm
