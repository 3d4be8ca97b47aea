#include <new>

#include "driver/program.h"
#include "platform/exit.h"

namespace wm {

int RunGuarded() {
  try {
    try {
      RunConversion();
    } catch (const std::bad_alloc&) {
      RuntimeError(rte::kOutOfMemory, "alloc", "", ReasonFor(rte::kOutOfMemory));
    }
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return kExitOk;
}

}  // namespace wm
