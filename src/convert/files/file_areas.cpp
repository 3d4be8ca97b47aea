#include "convert/files/file_areas.h"

#include "common/directories.h"
#include "convert/record_copy.h"
#include "convert/files/file_area_rec.h"
#include "convert/tallies.h"
#include "platform/run/notices.h"

namespace wm {

FilePair FileAreaFiles() { return {SourceDataDir + "UPLOADS.DAT", TargetDataDir + "FBASES.DAT"}; }

// Both systems use one record for a file area; the copy says nothing.
void ConvertFileAreas() {
  const FilePair files = FileAreaFiles();
  const CopyResult r = CopyRecordFile(files.source, files.target, file_area::kSize);
  note::Add(tally::kFileAreas, r.records);
}

}  // namespace wm
