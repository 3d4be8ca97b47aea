// Every message area of MBASES.DAT, converted in file order.
#pragma once

#include "convert/run.h"

namespace wm {

void ConvertMessageBases(const Run& run);

}  // namespace wm
