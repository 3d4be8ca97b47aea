// Every message area of MBASES.DAT, converted in file order.
#pragma once

namespace wm {

void ConvertMessageBases();

}  // namespace wm
