// Why a DOS path led to no usable file, found by walking the path as the
// lookup does: the drive, each directory on the way, then the file itself.
// It asks the host nothing of its own: whoever calls it says what the host
// shows (the driver from the file system, a test from a table).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wm {

// What the host shows at one DOS path.
struct Sighting {
  bool found = false;      // an entry matches the path's last name
  bool directory = false;  // and it is a directory
  bool readable = true;    // the user the program runs as may open it
  std::int64_t size = 0;   // its size in bytes, when found
  std::string host;        // where it is, or where it was looked for ("" when nowhere)
};

struct HostSight {
  // The host directory a drive letter stands for, or none when no
  // --drive maps it (C: without a mapping stands for the host root, "/").
  std::function<std::optional<std::string>(char letter)> drive;
  // What is at a DOS path whose directories before its last name are there.
  std::function<Sighting(const std::string& dosPath)> look;
  std::string startDir;                 // the directory the program was started in
  std::vector<std::string> targetDirs;  // Corvanta's directories, as DOS strings
};

struct PathCause {
  enum class Kind : std::uint8_t {
    kNone,              // nothing wrong with the way to the file
    kUnmappedDrive,     // on a drive no --drive maps
    kMissingTarget,     // one of Corvanta's directories is not there
    kRelative,          // a relative path, from the start directory, where a directory is not there
    kMissingDirectory,  // a directory on the way is not there
    kNoAccess,          // the file (or a directory on its way) may not be opened
    kShortFile,         // the file is there, shorter than a record
    kFileMissing,       // every directory is there, the file is not
  };
  Kind kind = Kind::kNone;
  char drive = 0;          // the path's drive letter, 0 for none
  bool hostRoot = false;   // on C: with no mapping, which is the host root
  std::string dosDir;      // the first directory not there, as the path spells it
  std::string hostDir;     // where that was looked for
  std::string host;        // the file's host path, or where it was looked for
  std::int64_t size = 0;   // kShortFile: the bytes it holds
  std::string startDir;    // kRelative: where the path was resolved from
};

// The cause behind a failure at `dosPath`: `error` is the runtime error
// met there (0 for a stop with no error of its own).
PathCause FindPathCause(std::string_view dosPath, int error, const HostSight& sight);

}  // namespace wm
