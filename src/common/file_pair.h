// A converter's source file and the target it writes from it, as DOS paths
// built from the directory strings: the converter and every list of the
// conversion's files take them from the same function.
#pragma once

#include <string>

namespace wm {

struct FilePair {
  std::string source;
  std::string target;
};

}  // namespace wm
