// What the files a conversion writes take on a file system, counted in the
// blocks it allocates, against what is free there: the rehearsal's check of
// space, which says where the conversion would find the disk full.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/files/rehearsal_store.h"

namespace wm {

// A file system as the system describes it.
struct FileSystemRoom {
  std::int64_t block = 4096;       // the unit it allocates in
  std::int64_t freeBytes = -1;     // what the run may take; -1 unknown
  std::int64_t freeFiles = -1;     // the files (inodes) it may still make; -1 unknown or no limit
  // Directories and the maps of a file's blocks take blocks of their own
  // (not so on tmpfs and ramfs, which keep them in memory).
  bool metadataInBlocks = true;
};

// The file system `dir` lies on; false when the system does not say.
bool RoomOf(const std::string& dir, FileSystemRoom* room);

// The run's log: its file as it is, what the dialogue and the steps add to
// it while the files are written, and what the closing notes and the
// summary add after them.
struct LogGrowth {
  std::string dosPath;
  std::string host;
  std::uint64_t device = 0;
  bool existed = false;
  std::int64_t oldSize = 0;
  std::int64_t oldBlocks = 0;
  std::int64_t during = 0;
  std::int64_t after = 0;
};

struct SpaceNeed {
  std::int64_t bytes = 0;  // the files' sizes, all together
  std::int64_t most = 0;   // the most the run takes there at any time, in whole blocks
  std::int64_t files = 0;  // the most new files (inodes) it has there at any time
  // The first file at whose end the need is more than is free, or null.
  const fs::rehearsal::Entry* fills = nullptr;
  std::int64_t fillsNeed = 0;   // what is needed by then: bytes, or files when outOfFiles
  bool outOfFiles = false;      // the inodes run out there, not the blocks
  // Every file fits, the log's end does not: the run goes on without it.
  bool logCut = false;
};

// The need on one file system, counted as the files' begins and commits
// come, in the order they happened: memory for its directories only,
// however many files there are.
class SpaceCount {
 public:
  // The run's `log`, when given, counts from the start.
  SpaceCount(const FileSystemRoom& room, const LogGrowth* log);
  // A file begun at its whole size: `host` in the directory `dir` (any
  // string that is the same for one directory), over an old file of
  // `oldBlocks` bytes when it `existed`, which a create gives back at once
  // and a replacement at its commit. True when the need is first more
  // than is free here with it.
  bool Begin(const std::string& dir, std::size_t nameLength, std::int64_t size, bool existed,
             std::int64_t oldBlocks, bool replacement);
  bool Commit(bool existed, std::int64_t oldBlocks);
  // The need once every file is counted, the log's end after them; `fills`
  // is left for the caller, who knows the file Begin or Commit named.
  SpaceNeed End();

 private:
  bool Check();
  void Name(const std::string& dir, std::size_t nameLength);

  FileSystemRoom room_;
  const LogGrowth* log_;
  SpaceNeed need_;
  std::map<std::string, std::int64_t> names_;  // bytes of new names, by directory
  std::int64_t directoryBytes_ = 0;
  std::int64_t taken_ = 0;  // the files' blocks less the old ones given back
  std::int64_t files_ = 0;  // the inodes the run has taken
  bool filled_ = false;
};

// The directory of a host path, as SpaceCount takes it.
std::string DirOf(const std::string& host);

// The need of `written` (the files on one file system). Each file counts
// at its whole size in blocks from the time it is begun; a file created
// over an existing one gives the old one's blocks back then, a replacement
// holds them beside its new version until its commit. The run's `log`,
// when given, counts from the start with all its steps' rows, and after
// the last file with the rest; it is never the file named, as its writes
// failing do not end the run.
SpaceNeed NeedOn(const std::vector<const fs::rehearsal::Entry*>& written, const FileSystemRoom& room,
                 const LogGrowth* log = nullptr);

}  // namespace wm
