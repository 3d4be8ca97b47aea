// For tests only (the program carries none of it): a file system that
// stands over another, the real one or the rehearsal's, passes every file
// operation on to it and fails the one chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace wm::fs {

// The operations counted are the door's: every open, create, read, write,
// seek, size and close of a File, a Replacement's start and the two steps
// of its commit (its write, and the rename that puts it in place), and the
// sync of each file system written. A create or a probed open planned
// ahead (File::PlanCreate, PlanOpen) is counted when it is planned, on the
// thread that plans it, in the order a sequential run makes it; chosen to
// fail, it fails later where it is made, on whichever thread.
class FaultyFileSystem : public Wrapper {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(&inner) {}
  void Wrap(FileSystem& inner) override { inner_ = &inner; }

  void Enter() override { inner_->Enter(); }
  void Leave() override { inner_->Leave(); }
  bool Rehearses() const override { return inner_->Rehearses(); }
  std::unique_ptr<OpenFile> TryOpen(const std::string& dosPath, std::size_t recordSize,
                                    File::OpenFailure* why) override;
  std::unique_ptr<OpenFile> Open(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<OpenFile> Create(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<Replacing> Replace(const std::string& targetDosPath, std::size_t recordSize) override;
  std::shared_ptr<const dos::Resolved> Plan(const std::string& dosPath, bool forCreate) override;
  std::unique_ptr<OpenFile> CreatePlanned(const dos::Resolved& r, const std::string& dosPath,
                                          std::size_t recordSize) override;
  std::unique_ptr<OpenFile> TryOpenPlanned(const dos::Resolved& r, const std::string& dosPath,
                                           std::size_t recordSize, File::OpenFailure* why) override;
  void UndoCreate(const File::Created& c) override { inner_->UndoCreate(c); }
  std::optional<FileId> WrittenIdentity(const dos::Resolved& r, bool throughLinks) override {
    return inner_->WrittenIdentity(r, throughLinks);
  }
  void SyncWritten() override { inner_->SyncWritten(); }
  int WriteOut(const std::string& hostDir, int* dirFd) override;
  int Rename(const std::string& fromHost, const std::string& toHost) override;

 private:
  FileSystem* inner_;
};

// The Nth file operation from now (1-based) fails as `kind`. Zero turns it
// off. OperationCount() tells how many operations ran. Operations are
// counted on each thread apart. Each of these functions first puts the
// process's faulty file system over every run's (SetWrapper), where it
// stays, so that every operation from then on is counted.
enum class FaultKind { FailOpen, ShortRead, DiskFull };
void InjectFault(std::uint64_t nth, FaultKind kind);
// The next read (ShortRead), write (DiskFull), or open or create (FailOpen,
// as access denied) of a file whose DOS path ends with `name` (without
// regard to case) fails, on whichever thread; a planned one is chosen when
// it is planned. With `at`, the next read or write that covers that byte
// of the file (a write then takes the bytes before it, as a disk that
// fills there does). An empty name turns it off.
void InjectFileFault(std::string name, FaultKind kind, std::int64_t at = -1);
// Whether the fault by name is still to strike.
bool FileFaultArmed();
std::uint64_t OperationCount();
void ResetOperationCount();

// The file operations a fault by name can strike, as a run made them:
// noted from every thread between StartNoting and TakeNoted (a read or a
// write of no bytes is none).
struct NotedOperation {
  FaultKind kind;       // FailOpen: an open or a create; ShortRead: a read; DiskFull: a write
  std::string dosPath;
  std::int64_t at = 0;  // a read's or a write's first byte
  bool planned = false;  // an open or a create planned ahead, noted when planned
  bool operator==(const NotedOperation&) const = default;
};
void StartNoting();
std::vector<NotedOperation> TakeNoted();

}  // namespace wm::fs
