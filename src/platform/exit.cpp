#include "platform/exit.h"

#include "platform/console.h"

namespace wm {

void ExitProgram(int code) { throw ProgramExit{code}; }

std::string ReasonFor(int number) {
  switch (number) {
    case rte::kShortRead: return "short read";
    case rte::kOutOfMemory: return "out of memory";
    default: return "error " + std::to_string(number);
  }
}

void RuntimeError(int number, std::string_view operation, std::string_view path,
                  std::string_view reason) {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  std::string line = "Runtime error " + std::to_string(number) + " at " + std::string(operation);
  if (!path.empty()) line += " " + std::string(path);
  line += ": ";
  line += reason;
  con::WriteLine(line);
  ExitProgram(number);
}

}  // namespace wm
