// The data files whose records the target keeps as they are: text-file
// areas, extended file descriptions and conferences.
#pragma once

#include "common/file_pair.h"

namespace wm {

// GFILES.DAT into TBASES.DAT; an area whose own directory is not there is
// said.
void ConvertTextAreas();
// VERBOSE.DAT into EXTENDED.DAT.
void ConvertExtendedDescriptions();
// CONFRENC.DAT into the target's CONFRENC.DAT.
void ConvertConferences();

// Their files: the source's data directory, then the target's.
FilePair TextAreaFiles();
FilePair ExtendedDescriptionFiles();
FilePair ConferenceFiles();

}  // namespace wm
