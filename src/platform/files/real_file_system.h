// The file system of a conversion: files opened, created and replaced on
// the host.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"

namespace wm::fs {

class RealFileSystem : public FileSystem {
 public:
  bool Rehearses() const override { return false; }
  std::unique_ptr<OpenFile> TryOpen(const std::string& dosPath, std::size_t recordSize,
                                    File::OpenFailure* why) override;
  std::unique_ptr<OpenFile> Open(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<OpenFile> Create(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<Replacing> Replace(const std::string& targetDosPath, std::size_t recordSize) override;
  void UndoCreate(const File::Created& c) override;
  std::shared_ptr<const dos::Resolved> Plan(const std::string& dosPath, bool forCreate) override;
  std::unique_ptr<OpenFile> CreatePlanned(const dos::Resolved& r, const std::string& dosPath,
                                          std::size_t recordSize) override;
  std::unique_ptr<OpenFile> TryOpenPlanned(const dos::Resolved& r, const std::string& dosPath,
                                           std::size_t recordSize, File::OpenFailure* why) override {
    return TryOpenResolved(r, dosPath, recordSize, why);
  }
  std::optional<FileId> WrittenIdentity(const dos::Resolved&, bool) override { return std::nullopt; }
  void SyncWritten() override;
  int WriteOut(const std::string& hostDir, int* dirFd) override;
  int Rename(const std::string& fromHost, const std::string& toHost) override;

  // The opens of a path already resolved, for the rehearsal, which reads
  // the host as the conversion does.
  std::unique_ptr<OpenFile> TryOpenResolved(const dos::Resolved& r, const std::string& dosPath,
                                            std::size_t recordSize, File::OpenFailure* why);
  std::unique_ptr<OpenFile> OpenResolved(const dos::Resolved& r, const std::string& dosPath,
                                         std::size_t recordSize);
  // The create of a resolved path (its new name noted for the lookups when
  // `noteName`).
  std::unique_ptr<OpenFile> CreateResolved(const dos::Resolved& r, const std::string& dosPath,
                                           std::size_t recordSize, bool noteName);

  // A replaced file whose owner could not be kept is said once a run.
  void ForgetOwnerNotice() { ownerNoticeGiven_ = false; }
  bool TakeOwnerNotice() {
    const bool first = !ownerNoticeGiven_;
    ownerNoticeGiven_ = true;
    return first;
  }

 private:
  bool ownerNoticeGiven_ = false;
};

RealFileSystem& RealFiles();

// Where a create leads, its DOS path resolved for it: a path that cannot
// name anything ends the run here, as it does in a rehearsal.
dos::Resolved ResolveCreate(const std::string& dosPath);

// Where a replacement leads: the entry the DOS path names and the file its
// links end at, with its directory. A loop, or a path that cannot name
// anything, ends the run here.
struct ReplaceTarget {
  dos::Resolved r;
  std::string real;
  std::string realParent;
};
ReplaceTarget ResolveReplacement(const std::string& targetDos_);

}  // namespace wm::fs
