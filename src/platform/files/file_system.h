// What lies below the file door (file.h): the file system a run's files go
// to, chosen once when the run starts. The real one (real_file_system.h)
// opens, creates and replaces files on the host; the rehearsal's
// (rehearsal_file_system.h) reads the host as ever and keeps what it writes
// in the rehearsal store instead. A file system may stand over another and
// pass its operations on (a test's, that fails a chosen one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file.h"

namespace wm::dos {
struct Resolved;
}

namespace wm::fs {

// The file operations a failure names.
enum class Op { kOpen, kCreate, kRead, kWrite, kSeek, kSize, kClose };

// The runtime error number an errno stands for in `op` (a missing file and
// a missing directory told apart by whether `parentHost` is there).
int DosNumber(int err, Op op, const std::string& parentHost);
// Ends the run with the runtime error of a failed operation: the number the
// errno maps to (a missing file or a missing directory told apart by
// whether `parentHost` is there), its reason, the DOS path, and `pathNote`
// after it.
[[noreturn]] void Fail(Op op, const std::string& dosPath, int err, const std::string& parentHost,
                       std::string_view pathNote = {});
// Ends the run with runtime error 100 for the file: a read found fewer bytes
// than it needed.
[[noreturn]] void FailShortRead(const std::string& dosPath);

// A failure on the temporary that is to replace a file names the file it
// replaces, so the conversion and the rehearsal name the same one.
inline constexpr const char* kNewVersion = "(its new version)";

// The reason a runtime error gives for a source that is not a regular file.
inline constexpr const char* kNotRegular = "Not a regular file";

// One open file as a File holds it: each of the door's operations is one
// call here. BufferedFile (buffered_file.h) does them for the files of a
// file system; one that stands over another passes them on.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // The operations a failure can meet (see File).
  virtual void ReadRecord(void* record) = 0;
  virtual std::size_t ReadSome(void* buffer, std::size_t n) = 0;
  virtual void Write(const void* bytes, std::size_t n) = 0;
  virtual void Seek(std::int64_t position) = 0;
  virtual std::int64_t Size() = 0;
  // The first half of a close: what is buffered goes out (a failure leaves
  // the file open, for its owner to tell how far it got). The second,
  // Release, closes it, whatever happens: the file is of no further use.
  virtual void Close() = 0;
  virtual void Release() = 0;

  // What the door tells of the file, and does to it quietly.
  virtual const std::string& DosPath() const = 0;
  virtual std::size_t RecordSize() const = 0;
  virtual std::int64_t Position() const = 0;
  virtual bool AtEnd() const = 0;
  virtual std::unique_ptr<OpenFile> Twin() const = 0;
  virtual void Discard() = 0;
  virtual File::Created TakeCreated() noexcept = 0;
  virtual std::int64_t WrittenEnd() = 0;
  virtual void CutTo(std::int64_t bytes) = 0;
  // False for a file that keeps only its size (a rehearsal's): what is
  // written to it is never read back.
  virtual bool KeepsBytes() const { return true; }
  // Writes out what is buffered, under automatic checking.
  virtual void FlushWrites() = 0;
  // Ends the run with the runtime error of `op` failing with `err` on this
  // file.
  [[noreturn]] virtual void Fail(Op op, int err) const = 0;
};

// A new version of a file being written, to be put in the old one's place
// (see Replacement).
class Replacing {
 public:
  virtual ~Replacing() = default;  // uncommitted: nothing is left behind
  // The new version's file, handed over once.
  virtual std::unique_ptr<OpenFile> TakeFile() = 0;
  // Writes the new version out to the disk ahead of Commit(), on the thread
  // that wrote it; nothing is written to it after.
  virtual void Flush() {}
  // Puts the new version in place; `target` holds the file taken (or a
  // file standing over it), still open, and is closed.
  virtual void Commit(File& target) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Told when a run chooses it, and when a run chooses another.
  virtual void Enter() {}
  virtual void Leave() {}
  // Whether what it writes is kept apart from the host (the rehearsal).
  virtual bool Rehearses() const = 0;

  // The door's opens (see File): a probed one, null with `why` set when it
  // fails; one under automatic checking; a create.
  virtual std::unique_ptr<OpenFile> TryOpen(const std::string& dosPath, std::size_t recordSize,
                                            File::OpenFailure* why) = 0;
  virtual std::unique_ptr<OpenFile> Open(const std::string& dosPath, std::size_t recordSize) = 0;
  virtual std::unique_ptr<OpenFile> Create(const std::string& dosPath, std::size_t recordSize) = 0;
  virtual std::unique_ptr<Replacing> Replace(const std::string& targetDosPath, std::size_t recordSize) = 0;
  virtual void UndoCreate(const File::Created& c) = 0;
  // The halves of File::PlanCreate and PlanOpen: the path resolved ahead
  // (null where this file system does not split them, the default), and the
  // create or probed open of it, on any thread.
  virtual std::shared_ptr<const dos::Resolved> Plan(const std::string& dosPath, bool forCreate) {
    (void)dosPath;
    (void)forCreate;
    return nullptr;
  }
  virtual std::unique_ptr<OpenFile> CreatePlanned(const dos::Resolved& r, const std::string& dosPath,
                                                  std::size_t recordSize) {
    (void)r;
    return Create(dosPath, recordSize);
  }
  virtual std::unique_ptr<OpenFile> TryOpenPlanned(const dos::Resolved& r, const std::string& dosPath,
                                                   std::size_t recordSize, File::OpenFailure* why) {
    (void)r;
    return TryOpen(dosPath, recordSize, why);
  }

  // The identity of a file this file system wrote in place of the host's,
  // found where the resolved path leads (its last component's links
  // followed when `throughLinks`); none for a file as the host has it.
  virtual std::optional<FileId> WrittenIdentity(const dos::Resolved& r, bool throughLinks) = 0;

  // The durable end (durable.h): writes out the file systems the run wrote
  // on, each with one WriteOut, which syncs the one that holds the open
  // directory `*dirFd` (opening `hostDir` first when it is -1): 0, or the
  // errno.
  virtual void SyncWritten() = 0;
  virtual int WriteOut(const std::string& hostDir, int* dirFd) = 0;
  // Renames a file over another: 0, or the errno.
  virtual int Rename(const std::string& fromHost, const std::string& toHost) = 0;
};

// A file system that stands over whichever one a run chooses, its inner
// one set by Use().
class Wrapper : public FileSystem {
 public:
  virtual void Wrap(FileSystem& inner) = 0;
};

// Chooses the file system of a run (the one left is told first). While a
// wrapper is set, the chosen one goes inside it and the wrapper is the one
// in use.
void Use(FileSystem& chosen);
// Every run from now on goes through `wrapper` (null: none); the one in use
// goes inside it at once.
void SetWrapper(Wrapper* wrapper);
// The file system in use: the real one until a run chooses another. Its own
// steps that a wrapper may fail (a rename, a sync) go through it too.
FileSystem& InUse();

}  // namespace wm::fs
