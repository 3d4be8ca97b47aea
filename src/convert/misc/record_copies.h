// The data files whose records the target keeps as they are: text-file
// areas, extended file descriptions and conferences.
#pragma once

#include "common/directories.h"
#include "common/file_pair.h"

namespace wm {

// GFILES.DAT into TBASES.DAT; an area whose own directory is not there is
// said.
void ConvertTextAreas(const Directories& dirs);
// VERBOSE.DAT into EXTENDED.DAT.
void ConvertExtendedDescriptions(const Directories& dirs);
// CONFRENC.DAT into the target's CONFRENC.DAT.
void ConvertConferences(const Directories& dirs);

// Their files: the source's data directory, then the target's.
FilePair TextAreaFiles(const Directories& dirs);
FilePair ExtendedDescriptionFiles(const Directories& dirs);
FilePair ConferenceFiles(const Directories& dirs);

}  // namespace wm
