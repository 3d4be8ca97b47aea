// The node configuration: the first MODEM.DAT record becomes NODE1.DAT.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"
#include "convert/config/node_layout.h"

namespace wm {

// MODEM.DAT of the source's data directory, NODE1.DAT of the target's.
FilePair NodeFiles(const Directories& dirs);

// Reads the first record of MODEM.DAT; a missing file stops the conversion
// with "Error finding MODEM.DAT".
SrcModemRec ReadModemRecord(const Directories& dirs);

// Builds the node record from the modem record and writes it as the only
// record of NODE1.DAT.
void WriteNodeFile(const Directories& dirs, const SrcModemRec& modem);

// The node record that WriteNodeFile writes.
TgtNodeRec BuildNodeRecord(const SrcModemRec& modem);

}  // namespace wm
