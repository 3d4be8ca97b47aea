// The six directory strings every converter works from, filled once a run
// by LocateInstallations. File paths are plain concatenations of one of
// these and a file name.
#pragma once

#include <cstdint>
#include <string>

namespace wm {

// The six directories by name, as a list of files names the one a file is in.
enum class Dir : std::uint8_t {
  kSourceConfig,
  kSourceData,
  kSourceMsg,
  kTargetConfig,
  kTargetData,
  kTargetMsg
};

struct Directories {
  std::string sourceConfig;  // where STATUS.DAT is
  std::string sourceData;    // from STATUS.DAT
  std::string sourceMsg;     // from STATUS.DAT
  std::string targetConfig;  // where CORVANTA.DAT is
  std::string targetData;    // from CORVANTA.DAT
  std::string targetMsg;     // from CORVANTA.DAT

  const std::string& operator[](Dir d) const;
  std::string& operator[](Dir d);
};

// A file of the conversion with a name of its own (not one of a message
// area's or a listing's): its directory and its name as the step spells it.
struct FixedFile {
  Dir dir;
  const char* name;
};
// Its DOS path.
std::string PathOf(const Directories& dirs, const FixedFile& f);

// A name that cannot leave its directory: no "\", "/", ":" or NUL byte.
bool IsPlainFileName(const std::string& name);

}  // namespace wm
