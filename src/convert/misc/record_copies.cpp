#include "convert/misc/record_copies.h"

#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/misc/record_sizes.h"

namespace wm {

void ConvertTextAreas() {
  CopyRecordFile(SourceDataDir + "GFILES.DAT", TargetDataDir + "TBASES.DAT", kTextAreaRecSize);
}

void ConvertExtendedDescriptions() {
  CopyRecordFile(SourceDataDir + "VERBOSE.DAT", TargetDataDir + "EXTENDED.DAT", kExtDescRecSize);
}

// When both data directories are one, the file is its own copy and stays
// as it is.
void ConvertConferences() {
  CopyRecordFile(SourceDataDir + "CONFRENC.DAT", TargetDataDir + "CONFRENC.DAT",
                 kConferenceRecSize);
}

}  // namespace wm
