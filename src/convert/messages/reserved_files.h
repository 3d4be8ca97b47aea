// The files the other steps of the conversion read or write. A message
// area's .HDR and .DAT are created (truncated) in TargetMsgDir, so the
// message pass makes sure neither of them is one of these first.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace wm {

// The DOS paths of the fixed files of both installations, from the six
// directory strings as they stand.
std::vector<std::string> FixedFilesOfTheConversion();

// A set of files, each known by its directory and its name (compared as the
// DOS layer compares them: without regard to ASCII case) and, where it
// exists, by its host file.
class FileSet {
 public:
  void Add(const std::string& dosPath);
  // True when `dosPath` is in the same directory as a file of the set and
  // has its name, or is the same host file as one.
  bool Holds(const std::string& dosPath) const;

 private:
  struct Key {
    std::optional<fs::FileId> dir;   // the directory, when it exists
    std::string dirHost;             // the directory as resolved, or empty
    std::string name;                // upper case
    std::optional<fs::FileId> file;  // the file, when it exists
  };
  static Key KeyOf(const std::string& dosPath);

  std::set<std::pair<fs::FileId, std::string>> byDirId_;
  std::set<std::pair<std::string, std::string>> byDirHost_;
  std::set<fs::FileId> byFile_;
};

}  // namespace wm
