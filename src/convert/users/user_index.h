// The user-name index: NAMES.LST copied record by record into USERS.IDX.
#pragma once

namespace wm {

void ConvertUserIndex();

}  // namespace wm
