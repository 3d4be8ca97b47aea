// The file system of a rehearsal: opens, reads, seeks and sizes go to the
// host's files as ever; creates, writes and replacements go to the
// rehearsal store (rehearsal_store.h) instead, after the same checks a real
// create would meet (a missing directory, a file or directory that may not
// be written). A file the rehearsal wrote opens from the store. Nothing on
// disk changes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/real_file_system.h"

namespace wm::fs {

class RehearsalFileSystem : public FileSystem {
 public:
  explicit RehearsalFileSystem(RealFileSystem& host) : host_(host) {}

  // A rehearsal starts, and ends, with an empty store.
  void Enter() override { Reset(); }
  void Leave() override { Reset(); }
  bool Rehearses() const override { return true; }

  std::unique_ptr<OpenFile> TryOpen(const std::string& dosPath, std::size_t recordSize,
                                    File::OpenFailure* why) override;
  std::unique_ptr<OpenFile> Open(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<OpenFile> Create(const std::string& dosPath, std::size_t recordSize) override;
  std::unique_ptr<Replacing> Replace(const std::string& targetDosPath, std::size_t recordSize) override;
  // Resolved ahead on the conductor, made or opened on the line's threads:
  // the store takes the create on any thread, and nothing on the disk
  // changes, so the lookups need not hear of the name.
  std::shared_ptr<const dos::Resolved> Plan(const std::string& dosPath, bool forCreate) override;
  std::unique_ptr<OpenFile> CreatePlanned(const dos::Resolved& r, const std::string& dosPath,
                                          std::size_t recordSize) override;
  std::unique_ptr<OpenFile> TryOpenPlanned(const dos::Resolved& r, const std::string& dosPath,
                                           std::size_t recordSize, File::OpenFailure* why) override;
  // A rehearsal made nothing to undo.
  void UndoCreate(const File::Created&) override {}
  std::optional<FileId> WrittenIdentity(const dos::Resolved& r, bool throughLinks) override;
  // It writes nothing out and renames nothing.
  void SyncWritten() override;
  int WriteOut(const std::string&, int*) override { return 0; }
  int Rename(const std::string&, const std::string&) override { return 0; }

 private:
  void Reset();
  // What a real create of `r` would meet, checked without making anything:
  // 0, or the errno the create would fail with.
  int CreateWouldFail(const dos::Resolved& r);
  std::unique_ptr<OpenFile> CreateResolved(const dos::Resolved& r, const std::string& dosPath,
                                           std::size_t recordSize);

  RealFileSystem& host_;
  // Whether each directory written in takes new files (0, or the errno a
  // create there would meet): asked once a rehearsal, which changes no
  // directory. Creates come from the conductor and the line's opener.
  std::mutex dirWritableLock_;
  std::map<std::string, int> dirWritable_;
};

RehearsalFileSystem& RehearsalFiles();

}  // namespace wm::fs
