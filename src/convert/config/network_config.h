// The network settings: the first record of the source NETWORK.DAT becomes
// the target's NETWORK.DAT, or the step is skipped with a message.
#pragma once

#include "convert/config/network_layout.h"

namespace wm {

void ConvertNetworkConfig();

TgtNetworkRec BuildNetworkRecord(const SrcNetworkRec& source);

}  // namespace wm
