#include "common/directories.h"

namespace wm {

std::string SourceConfigDir;
std::string TargetConfigDir;
std::string SourceDataDir;
std::string SourceMsgDir;
std::string TargetDataDir;
std::string TargetMsgDir;

bool IsPlainFileName(const std::string& name) {
  return name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

}  // namespace wm
