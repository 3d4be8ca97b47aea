#include <exception>
#include <new>
#include <string>

#include "driver/program.h"
#include "driver/run_log.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace wm {

namespace {

// A fault of the program itself, not of the files: said plainly, and the run
// still ends through the normal way out (terminal restored, temporaries gone).
int InternalError(const char* what) {
  if (con::WhereX() != 1) con::WriteLine();
  con::WriteLine(std::string("Internal error: ") + what);
  return kExitInternal;
}

}  // namespace

int RunGuarded() {
  RunLogScope log;
  try {
    try {
      RunConversion();
    } catch (const std::bad_alloc&) {
      RuntimeError(rte::kOutOfMemory, "alloc", "", ReasonFor(rte::kOutOfMemory));
    }
  } catch (const ProgramExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    return InternalError(e.what());
  } catch (...) {
    return InternalError("unknown exception");
  }
  return kExitOk;
}

}  // namespace wm
