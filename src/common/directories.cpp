/*
 * Picks a directory string by its Dir value and joins file names to it; no separator is added, so
 * the string must bring its own.
 */
#include "common/directories.h"

namespace wm {

const std::string& Directories::operator[](Dir d) const {
  switch (d) {
    case Dir::kSourceConfig: return sourceConfig;
    case Dir::kSourceData: return sourceData;
    case Dir::kSourceMsg: return sourceMsg;
    case Dir::kTargetConfig: return targetConfig;
    case Dir::kTargetData: return targetData;
    case Dir::kTargetMsg: return targetMsg;
  }
  return targetMsg;
}

std::string& Directories::operator[](Dir d) {
  return const_cast<std::string&>(static_cast<const Directories&>(*this)[d]);
}

std::string PathOf(const Directories& dirs, const FixedFile& f) { return dirs[f.dir] + f.name; }

bool IsPlainFileName(const std::string& name) {
  // The explicit length 4 keeps the NUL in the set.
  return name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

}  // namespace wm
