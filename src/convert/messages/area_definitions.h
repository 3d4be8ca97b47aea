// BOARDS.DAT, the source's message areas, into MBASES.DAT.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

void ConvertAreaDefinitions(const Directories& dirs);

// BOARDS.DAT of the source's data directory, MBASES.DAT of the target's
// (which the message pass reads back).
FilePair AreaDefinitionFiles(const Directories& dirs);

// The pieces of one record, for the converter and its tests.
std::uint16_t ConvertAreaFlags(Byte sourceFlags);
std::uint16_t ConvertAreaKind(Byte sourceKind);
// Fills all bytes of a TgtMsgAreaRec (unset ones zero) from a SrcBoardRec;
// returns the number of texts cut to fit.
int BuildMsgAreaRecord(Byte* target, const Byte* source);

}  // namespace wm
