// The six directory strings every converter works from, filled once by
// LocateInstallations. File paths are plain concatenations of one of these
// and a file name.
#pragma once

#include <cstdint>
#include <string>

namespace wm {

extern std::string SourceConfigDir;
extern std::string TargetConfigDir;
extern std::string SourceDataDir;
extern std::string SourceMsgDir;
extern std::string TargetDataDir;
extern std::string TargetMsgDir;

// The six directories by name, as a list of files names the one a file is in.
enum class Dir : std::uint8_t {
  kSourceConfig,
  kSourceData,
  kSourceMsg,
  kTargetConfig,
  kTargetData,
  kTargetMsg
};
const std::string& DirectoryString(Dir d);

// A file of the conversion with a name of its own (not one of a message
// area's or a listing's): its directory and its name as the step spells it.
struct FixedFile {
  Dir dir;
  const char* name;
};
// Its DOS path from the directory strings as they stand.
std::string PathOf(const FixedFile& f);

// A name that cannot leave its directory: no "\", "/", ":" or NUL byte.
bool IsPlainFileName(const std::string& name);

}  // namespace wm
