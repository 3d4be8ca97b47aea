#include "convert/misc/record_copies.h"

#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/misc/record_sizes.h"

namespace wm {

void ConvertTextAreas() {
  CopyRecordStep(SourceDataDir + "GFILES.DAT", TargetDataDir + "TBASES.DAT", kTextAreaRecSize,
                 "GFILES.DAT not found: no text areas converted.");
}

void ConvertExtendedDescriptions() {
  CopyRecordStep(SourceDataDir + "VERBOSE.DAT", TargetDataDir + "EXTENDED.DAT", kExtDescRecSize,
                 "VERBOSE.DAT not found: no extended file descriptions converted.");
}

// When both data directories are one, the file is its own copy and stays
// as it is.
void ConvertConferences() {
  CopyRecordStep(SourceDataDir + "CONFRENC.DAT", TargetDataDir + "CONFRENC.DAT",
                 kConferenceRecSize, "CONFRENC.DAT not found: no conferences converted.");
}

}  // namespace wm
