#include "convert/files/file_areas.h"

#include "common/directories.h"
#include "convert/record_copy.h"
#include "convert/files/file_area_rec.h"
#include "convert/tallies.h"
#include "platform/run/notices.h"

namespace wm {

FilePair FileAreaFiles(const Directories& dirs) {
  return {dirs.sourceData + "UPLOADS.DAT", dirs.targetData + "FBASES.DAT"};
}

// Both systems use one record for a file area; the copy says nothing.
void ConvertFileAreas(const Directories& dirs) {
  const FilePair files = FileAreaFiles(dirs);
  const CopyResult r = CopyRecordFile(files.source, files.target, file_area::kSize);
  note::Add(tally::kFileAreas, r.records);
}

}  // namespace wm
