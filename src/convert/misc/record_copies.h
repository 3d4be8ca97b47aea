// The data files whose records the target keeps as they are: text-file
// areas, extended file descriptions and conferences.
#pragma once

namespace wm {

// GFILES.DAT into TBASES.DAT; an area whose own directory is not there is
// said.
void ConvertTextAreas();
// VERBOSE.DAT into EXTENDED.DAT.
void ConvertExtendedDescriptions();
// CONFRENC.DAT into the target's CONFRENC.DAT.
void ConvertConferences();

}  // namespace wm
