/*
 * Pairs NAMES.LST with USERS.IDX and hands both to the shared record copier with one record size
 * for source and target, so the step itself converts no field.
 */
#include "convert/users/user_index.h"

#include "common/directories.h"
#include "convert/record_copy.h"

namespace wm {

namespace {
constexpr std::size_t kNameIndexRecSize = 39;
}

FilePair UserIndexFiles(const Directories& dirs) {
  return {dirs.sourceData + "NAMES.LST", dirs.targetData + "USERS.IDX"};
}

void ConvertUserIndex(const Directories& dirs) {
  const FilePair files = UserIndexFiles(dirs);
  CopyRecordStep(files.source, files.target, kNameIndexRecSize,
                 "NAMES.LST not found: no user name index converted.");
}

}  // namespace wm
