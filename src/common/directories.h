// The six directory strings every converter works from, filled once by
// LocateInstallations. File paths are plain concatenations of one of these
// and a file name.
#pragma once

#include <string>

namespace wm {

extern std::string SourceConfigDir;
extern std::string TargetConfigDir;
extern std::string SourceDataDir;
extern std::string SourceMsgDir;
extern std::string TargetDataDir;
extern std::string TargetMsgDir;

// A name that cannot leave its directory: no "\", "/", ":" or NUL byte.
bool IsPlainFileName(const std::string& name);

}  // namespace wm
