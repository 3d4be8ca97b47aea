#include "convert/misc/record_copies.h"

#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/misc/record_sizes.h"

namespace wm {

FilePair TextAreaFiles() { return {SourceDataDir + "GFILES.DAT", TargetDataDir + "TBASES.DAT"}; }

FilePair ExtendedDescriptionFiles() {
  return {SourceDataDir + "VERBOSE.DAT", TargetDataDir + "EXTENDED.DAT"};
}

FilePair ConferenceFiles() { return {SourceDataDir + "CONFRENC.DAT", TargetDataDir + "CONFRENC.DAT"}; }

void ConvertTextAreas() {
  const FilePair files = TextAreaFiles();
  CopyRecordStep(files.source, files.target, kTextAreaRecSize,
                 "GFILES.DAT not found: no text areas converted.");
}

void ConvertExtendedDescriptions() {
  const FilePair files = ExtendedDescriptionFiles();
  CopyRecordStep(files.source, files.target, kExtDescRecSize,
                 "VERBOSE.DAT not found: no extended file descriptions converted.");
}

// When both data directories are one, the file is its own copy and stays
// as it is.
void ConvertConferences() {
  const FilePair files = ConferenceFiles();
  CopyRecordStep(files.source, files.target, kConferenceRecSize,
                 "CONFRENC.DAT not found: no conferences converted.");
}

}  // namespace wm
