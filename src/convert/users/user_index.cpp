#include "convert/users/user_index.h"

#include "common/directories.h"
#include "convert/record_copy.h"

namespace wm {

namespace {
constexpr std::size_t kNameIndexRecSize = 39;
}

FilePair UserIndexFiles() { return {SourceDataDir + "NAMES.LST", TargetDataDir + "USERS.IDX"}; }

void ConvertUserIndex() {
  const FilePair files = UserIndexFiles();
  CopyRecordStep(files.source, files.target, kNameIndexRecSize,
                 "NAMES.LST not found: no user name index converted.");
}

}  // namespace wm
