#include "common/directories.h"

namespace wm {

std::string SourceConfigDir;
std::string TargetConfigDir;
std::string SourceDataDir;
std::string SourceMsgDir;
std::string TargetDataDir;
std::string TargetMsgDir;

const std::string& DirectoryString(Dir d) {
  switch (d) {
    case Dir::kSourceConfig: return SourceConfigDir;
    case Dir::kSourceData: return SourceDataDir;
    case Dir::kSourceMsg: return SourceMsgDir;
    case Dir::kTargetConfig: return TargetConfigDir;
    case Dir::kTargetData: return TargetDataDir;
    case Dir::kTargetMsg: return TargetMsgDir;
  }
  return TargetMsgDir;
}

std::string PathOf(const FixedFile& f) { return DirectoryString(f.dir) + f.name; }

bool IsPlainFileName(const std::string& name) {
  return name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

}  // namespace wm
