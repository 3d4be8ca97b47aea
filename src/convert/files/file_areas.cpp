#include "convert/files/file_areas.h"

#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/files/file_area_rec.h"

namespace wm {

// Both systems use one record for a file area; the copy says nothing.
void ConvertFileAreas() {
  CopyRecordFile(SourceDataDir + "UPLOADS.DAT", TargetDataDir + "FBASES.DAT", file_area::kSize);
}

}  // namespace wm
