#include "convert/users/user_index.h"

#include "common/directories.h"
#include "common/record_copy.h"

namespace wm {

namespace {
constexpr std::size_t kNameIndexRecSize = 39;
}

void ConvertUserIndex() {
  CopyRecordFile(SourceDataDir + "NAMES.LST", TargetDataDir + "USERS.IDX", kNameIndexRecSize);
}

}  // namespace wm
