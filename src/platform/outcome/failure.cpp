#include "platform/outcome/failure.h"

namespace wm {

std::string ReasonFor(int number) {
  switch (number) {
    case rte::kShortRead: return "short read";
    case rte::kOutOfMemory: return "out of memory";
    default: return "error " + std::to_string(number);
  }
}

}  // namespace wm
