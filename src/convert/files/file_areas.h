// The file-area definitions: UPLOADS.DAT copied into FBASES.DAT.
#pragma once

namespace wm {

void ConvertFileAreas();

}  // namespace wm
