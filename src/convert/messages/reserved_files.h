// The files the other steps of the conversion read or write. A message
// area's .HDR and .DAT are created (truncated) in the new installation's
// messages directory, so the message pass makes sure neither of them is one
// of these first: the fixed files (the run has them from the driver's table
// of steps) and every area's .BRD and .MIX.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file.h"

namespace wm {

// A set of files, each known by its directory and its name (compared as the
// DOS layer compares them: without regard to ASCII case) and, where it
// exists, by its host file.
class FileSet {
 public:
  void Add(const std::string& dosPath);
  // Only as a host file: for a file whose name can never be one the set is
  // asked about (another extension), only a link can make them one.
  void AddHostFile(const std::string& dosPath);
  // True when `dosPath` is in the same directory as a file of the set and
  // has its name, or is the same host file as one.
  bool Holds(const std::string& dosPath) const;

 private:
  struct Key {
    int dir = -1;                    // the directory's number (see DirNumber), or -1
    std::string name;                // upper case
    std::optional<fs::FileId> file;  // the file, when it exists
  };
  Key KeyOf(const std::string& dosPath) const;
  // One number for each directory, however it is spelt: two spellings are
  // one directory when they resolve to the same host directory or to the
  // same directory identity. Looked up once per spelling, since every
  // area's files lie in the same message directories.
  int DirNumber(const std::string& dirPart) const;

  struct Dir {
    std::optional<fs::FileId> id;
    std::string host;
  };
  mutable std::vector<Dir> dirs_;
  mutable std::map<std::string, int> dirBySpelling_;
  std::set<std::pair<int, std::string>> byDir_;
  std::set<fs::FileId> byFile_;
};

}  // namespace wm
