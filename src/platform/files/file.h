// The one door to files. Paths are DOS paths as the program built them; the
// layer resolves them, buffers the bytes and turns every failure into either
// a result (a probed open) or the runtime error report (everything else).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wm::dos {
struct Resolved;
}

namespace wm::fs {

class OpenFile;
class Replacing;
namespace rehearsal {
class SpillFile;
}

// A host file's identity: its device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator<(const FileId& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

class File {
 public:
  File();
  ~File();  // closes without reporting; call Close() to have failures checked
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A probed open of an existing file for reading: nullopt when it fails for
  // any reason. The record size only sets what a record read means.
  static std::optional<File> TryOpen(std::string_view dosPath, std::size_t recordSize = 1);
  // The same, telling why it failed: `dosError` is the runtime error number
  // the open would have given (2 file not found, 3 path not found, ...).
  // A FIFO, a device or a socket in place of the file is never read (its
  // open does not wait for a writer): access denied, `notRegular` set.
  struct OpenFailure {
    int dosError = 0;
    int sysError = 0;
    bool notRegular = false;
  };
  static std::optional<File> TryOpen(std::string_view dosPath, std::size_t recordSize,
                                     OpenFailure* why);
  // Ends the run with the runtime error of a failed probed open.
  [[noreturn]] static void ReportOpenFailure(std::string_view dosPath, const OpenFailure& why);
  // An existing file for reading, under automatic checking.
  static File Open(std::string_view dosPath, std::size_t recordSize = 1);
  // Creates the file, or truncates the entry that matches the name, for
  // writing (and reading back), under automatic checking.
  static File Create(std::string_view dosPath, std::size_t recordSize = 1);

  // A create or a probed open in two halves: the path resolved on the
  // thread that keeps the name lookups (a new name noted for them at once),
  // and the file made later, on any thread, by the same operation as above.
  // Where the file system in use does not split them, nothing is resolved
  // ahead and the later half does it all (on the lookups' thread, then).
  struct Planned {
    std::string dosPath;
    std::shared_ptr<const dos::Resolved> resolved;  // null: not split
  };
  static Planned PlanCreate(std::string_view dosPath);
  static Planned PlanOpen(std::string_view dosPath);
  static File Create(const Planned& p, std::size_t recordSize = 1);
  static std::optional<File> TryOpen(const Planned& p, std::size_t recordSize, OpenFailure* why);

  // Reads one whole record; fewer bytes is runtime error 100.
  void ReadRecord(void* record);
  // Ends the run with runtime error 100 for this file: a read found fewer
  // bytes than the file's size promised.
  [[noreturn]] void ShortRead() const;
  // Reads up to n bytes and returns how many arrived (a short count at the
  // end of the file is not an error).
  std::size_t ReadSome(void* buffer, std::size_t n);
  void WriteRecord(const void* record);
  void Write(const void* bytes, std::size_t n);

  void SeekRecord(std::int64_t record);
  void SeekByte(std::int64_t position);
  std::int64_t SizeBytes();
  std::int64_t SizeRecords();  // whole records only
  std::int64_t PositionBytes();
  bool AtEnd();

  // Flushes and closes, under automatic checking.
  void Close();

  const std::string& DosPath() const;

  // A second handle on the same open file (not a new open of its path):
  // its own position, from 0, and its own buffers. Workers that share one
  // file read or write their own ranges through twins.
  File Twin() const;
  // Closes without writing what is still buffered: for the files of
  // units a failure made moot (see UndoCreate); quiet, since the run is
  // ending with that failure.
  void Discard();
  // What this file's Create did, for UndoCreate (empty for any other file):
  // handed over once, not copied, so taking it cannot fail for want of
  // memory between the create and the record that undoes it.
  struct Created {
    std::string host;
    bool fresh = false;  // the create made the entry
    FileId id;           // the file it made or truncated
  };
  Created TakeCreated() noexcept;
  // Writes out what is buffered, quietly, and tells where the bytes this
  // handle has written out end (-1: none). After a failed write or close,
  // how far the file really got.
  std::int64_t WrittenEnd();
  // Writes out what is buffered and cuts the file at `bytes` (in a
  // rehearsal, what the store holds of it); quiet, as Discard. The handle
  // stays open.
  void CutTo(std::int64_t bytes);
  // False for a rehearsal's file that keeps only its size: the bytes
  // written to it are never read back, only how many.
  bool KeepsBytes() const;
  bool IsOpen() const { return impl_ != nullptr; }

 private:
  friend class Replacement;
  explicit File(std::unique_ptr<OpenFile> impl);
  std::unique_ptr<OpenFile> impl_;
};

// Undoes a create whose file a failure made moot: a file the create made
// is removed, one that was there before is left empty (a rehearsal's is
// left alone). Quiet.
void UndoCreate(const File::Created& c);

// True when the host path (not a DOS one) names a directory, links
// followed; else false with the errno that tells why (ENOTDIR for anything
// else).
bool IsHostDirectory(const std::string& hostPath, int* err);

// Two DOS paths name one host file (same device and inode, see IdentityOf).
// False when either does not exist.
bool SameFile(std::string_view dosPathA, std::string_view dosPathB);

// The host identity (device and inode) of the file or directory a DOS path
// names, or nullopt when it names nothing. In a rehearsal, a file the
// rehearsal wrote has the identity the conversion's file would have: the
// one of the file its create truncates, else one of its own that a rename
// over it changes.
std::optional<FileId> IdentityOf(std::string_view dosPath);

// The keys of the file a DOS path names, as the file operations find it:
// its entry (the directory's identity and the name of the entry an open
// finds and a create makes or truncates, however the path spells either)
// and, while something is there, the file itself (device and inode, links
// followed). Two paths that share a key lead to one file; a file another
// path makes later shares the entry key, one reached by another name the
// file key.
std::vector<std::string> KeysOf(std::string_view dosPath);
// The file key of what a create made or truncated (none for a file of the
// rehearsal, known by its entry alone).
std::vector<std::string> KeysOf(const File::Created& made);

// How a DOS path is reached on the host, looked at once (one lstat, and a
// stat more for a symbolic link), for telling which files of a run are one.
struct Reached {
  bool entry = false;          // a directory entry matches the path
  bool link = false;           // that entry is a symbolic link
  std::optional<FileId> file;  // the file it names, links followed
  std::string host;            // the entry's host path (where a new one would go)
  std::string parentHost;      // its directory's; empty when that is not there
};
Reached Reach(std::string_view dosPath);
// Reach's look at the entry of a path already resolved: no name lookup, so
// any thread may make it.
Reached ReachResolved(const dos::Resolved& r);
// The identity of a host path (not a DOS one), links followed.
std::optional<FileId> HostIdentity(const std::string& hostPath);
// Where a symbolic link at `hostPath` ends once every link on its last
// component is followed, as a Replacement follows them ("" for a loop);
// `hostPath` itself when it is no link.
std::string LinkEnd(const std::string& hostPath);
// A host directory with every link, "." and ".." resolved; "" when it is
// not there.
std::string RealDirectory(const std::string& hostDir);

// A new version of a file written beside it and put in its place in one
// step. Until Commit() the old file is untouched; a replacement that is
// never committed (a failure, Ctrl-C) leaves no temporary file behind, and
// the temporaries a killed earlier run left beside the file are removed. A
// target that is a symbolic link has the file it points to replaced, in
// that file's directory.
class Replacement {
 public:
  // When the target exists, its permission bits and its spelling are kept;
  // otherwise the new file gets an upper-case name as Create() would.
  Replacement(std::string_view targetDosPath, std::size_t recordSize);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  File& Target() { return file_; }
  // Flushes the new bytes to disk now, on the thread that wrote them, so
  // that Commit() has only the rename and the directory left (optional;
  // nothing may be written to Target() after it).
  void Flush();
  // Flushes the new bytes to disk, gives them the old file's owner, group
  // (where the system allows: else said once) and permission bits, renames
  // them over the old entry and flushes the directory. A
  // failure is the runtime error of the failing step, the old file intact.
  void Commit();

 private:
  // The file system's new version (in a rehearsal, one the store takes at
  // Commit()), and its file.
  std::unique_ptr<Replacing> impl_;
  File file_;
};

// Bytes that must wait on disk rather than in memory, in the rehearsal's
// spill file (rehearsal_spill.h): an unlinked file in the system's
// temporary directory ($TMPDIR, else /tmp), outside both installations,
// made when the first whole piece needs it and gone when drained, closed or
// when the process ends however it ends. Its failures are results, never a
// runtime error: what it holds is an aid, not part of the conversion.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False once anything could not be kept (no temporary directory, a full
  // disk): from then on it takes nothing until Drain.
  bool Append(std::string_view bytes);
  // Hands back everything appended, in order and in pieces, and empties the
  // file. False when it did not hold every byte appended since the last
  // Drain, or could not give them back.
  bool Drain(const std::function<void(std::string_view)>& each);

 private:
  std::unique_ptr<rehearsal::SpillFile> spill_;
  std::vector<std::int64_t> pieces_;  // the spill file's slots, in order
  std::string buffer_;                // what is not a whole piece yet
  bool failed_ = false;
};

// Removes every temporary file of an uncommitted Replacement; safe to call
// from a signal handler.
void RemoveTemporaries();

// Whether the file system in use is the rehearsal's (file_system.h,
// rehearsal_file_system.h): nothing on disk changes.
bool Rehearsing();

// Forgets which files this run has read (see the notice a create raises
// when it truncates one of them) and the directories KeysOf has looked up,
// for a new run in the same process.
void ForgetReads();
// For tests: whether the file of this identity is one of them.
bool ReadThisRun(const FileId& id);

// For tests: the memory the rehearsal keeps files' bytes in (0: the usual
// budget), what exceeds it going to its spill file. Set between rehearsals.
void SetRehearsalMemoryBudget(std::size_t bytes);

// For tests: the random tails the next temporaries' names take, in order,
// before random ones again.
void SetTemporaryTails(std::vector<std::string> tails);

}  // namespace wm::fs
