// The call history: ZLOG.DAT copied into HISTORY.DAT in reverse order, under
// a countdown of the record numbers.
#pragma once

namespace wm {

void ConvertCallHistory();

}  // namespace wm
