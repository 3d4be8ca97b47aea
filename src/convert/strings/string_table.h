// The prompt string table: STRING.DAT into the target's larger STRING.DAT.
#pragma once

namespace wm {

void UpdateStringTable();

}  // namespace wm
