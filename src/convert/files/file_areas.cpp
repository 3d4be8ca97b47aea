#include "convert/files/file_areas.h"

#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/files/file_area_rec.h"
#include "platform/notices.h"

namespace wm {

// Both systems use one record for a file area; the copy says nothing.
void ConvertFileAreas() {
  const CopyResult r =
      CopyRecordFile(SourceDataDir + "UPLOADS.DAT", TargetDataDir + "FBASES.DAT", file_area::kSize);
  note::Add(note::Tally::kFileAreas, r.records);
}

}  // namespace wm
