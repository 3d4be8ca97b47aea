/*
 * Builds runtime failures and throws them by value, with fallback wording for their reasons.
 */
#include "platform/outcome/failure.h"

namespace wm {

std::string ReasonFor(int number) {
  switch (number) {
    case rte::kShortRead: return "short read";
    case rte::kOutOfMemory: return "out of memory";
    // Any other number still gets text: 5 gives "error 5".
    default: return "error " + std::to_string(number);
  }
}

void RuntimeError(int number, std::string_view operation, std::string_view path,
                  std::string_view reason, std::string_view pathNote) {
  // Copies the views, whose buffers may die during unwinding.
  throw RuntimeFailure(number, std::string(operation), std::string(path), std::string(reason),
                       std::string(pathNote));
}

}  // namespace wm
