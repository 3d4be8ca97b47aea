#include "convert/users/user_index.h"

#include "common/directories.h"
#include "common/record_copy.h"

namespace wm {

namespace {
constexpr std::size_t kNameIndexRecSize = 39;
}

void ConvertUserIndex() {
  CopyRecordStep(SourceDataDir + "NAMES.LST", TargetDataDir + "USERS.IDX", kNameIndexRecSize,
                 "NAMES.LST not found: no user name index converted.");
}

}  // namespace wm
