#include "platform/files/rehearsal_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/buffered_file.h"
#include "platform/files/durable.h"
#include "platform/files/files_read.h"
#include "platform/files/host_paths.h"
#include "platform/files/rehearsal_store.h"
#include "platform/outcome/failure.h"

namespace wm::fs {

namespace {

// A file of the store: its bytes go to, and come from, an entry.
class StoredFile : public BufferedFile {
 public:
  using BufferedFile::BufferedFile;
  // Into the store, which may want memory: a run ending for want of it
  // loses the rehearsed bytes, nothing more.
  ~StoredFile() override {
    if (!entry_) return;
    try {
      FlushWrites();
    } catch (...) {
    }
    rehearsal::Detach(*entry_);
  }

  // On an entry the store attached for it already (rehearsal::Open).
  void Adopt(rehearsal::Entry* e) {
    entry_ = e;
    SetSize(e->size);
  }
  void Attach(rehearsal::Entry* e) {
    entry_ = e;
    rehearsal::Attach(*e);  // the store keeps an open file's bytes
  }

  void Release() override {}
  // Most files keep only their sizes: their bytes are never copied.
  bool KeepsBytes() const override { return entry_ == nullptr || bool(entry_->kept); }
  std::unique_ptr<OpenFile> Twin() const override {
    auto twin = std::unique_ptr<StoredFile>(new StoredFile(*this, 0));
    twin->Attach(entry_);
    return twin;
  }

 protected:
  std::size_t ReadAt(std::uint8_t* p, std::size_t n, std::int64_t at) override {
    return rehearsal::Read(*entry_, p, n, at);
  }
  void WriteAt(const std::uint8_t* p, std::size_t n, std::int64_t at) override {
    rehearsal::Write(*entry_, p, n, at);
    NoteWritten(at, std::int64_t(n));
  }
  void Truncate(std::int64_t bytes) override { rehearsal::Cut(*entry_, bytes); }

 private:
  StoredFile(const StoredFile& of, int tag) : BufferedFile(of, tag) {}
  rehearsal::Entry* entry_ = nullptr;
};

// A file the rehearsal wrote opens from the store.
std::unique_ptr<OpenFile> OpenStored(const dos::Resolved& r, const std::string& dos, std::size_t recordSize) {
  if (r.error) return nullptr;
  // Most files opened are sources the rehearsal never wrote: no open file
  // is made for those.
  const std::string name = LastName(r.host);
  if (!rehearsal::Look(r.parentHost, name, false)) return nullptr;
  // Everything the open file needs is allocated before the store attaches it.
  auto impl = std::make_unique<StoredFile>(dos, r.parentHost, recordSize, 0);
  rehearsal::Entry* e = rehearsal::Open(r.parentHost, name);
  if (!e) return nullptr;
  impl->Adopt(e);
  return impl;
}

// A create that truncates a file this run has read rewrites a source with
// its converted form. A file the rehearsal wrote holds what the store has,
// read or not as the run opened it; the file on the disk only while it is
// that one.
bool TruncatesSource(const dos::Resolved& r) {
  struct stat st;
  if (!r.error)
    if (std::optional<rehearsal::Facts> was = rehearsal::Look(r.parentHost, LastName(r.host), false))
      return was->size != 0 && (was->readByRun || (was->idDevice != rehearsal::kMadeDevice && r.exists &&
                                                    WasRead(r.host, &st)));
  return TruncatesRead(r);
}

// The store's record of a file the rehearsal is about to write.
rehearsal::Entry NewEntry(const dos::Resolved& r, const std::string& dos) {
  rehearsal::Entry e;
  e.dosPath = dos;
  e.host = r.host;
  struct stat st;
  e.device = rehearsal::DeviceOf(r.parentHost);
  if (std::optional<rehearsal::Facts> was = rehearsal::Look(r.parentHost, LastName(r.host), false)) {
    e.existed = was->existed;
    e.oldSize = was->oldSize;
    e.oldBlocks = was->oldBlocks;
  } else if (r.exists && ::stat(r.host.c_str(), &st) == 0) {
    e.existed = true;
    e.oldSize = st.st_size;
    e.oldBlocks = std::int64_t(st.st_blocks) * 512;
    e.idDevice = std::uint64_t(st.st_dev);
    e.idInode = std::uint64_t(st.st_ino);
    e.readBefore = WasRead(r.host, &st);
  }
  return e;
}

// A replacement's new version, kept detached until its commit puts it in
// the store where the DOS path leads.
class StoredReplacing : public Replacing {
 public:
  StoredReplacing(const std::string& targetDosPath, std::size_t recordSize) : targetDos_(targetDosPath) {
    const ReplaceTarget t = ResolveReplacement(targetDos_);
    // The temporary would be created beside the target, the rename made
    // there.
    if (::access(t.realParent.c_str(), W_OK | X_OK) != 0)
      Fail(Op::kCreate, targetDos_, errno, t.realParent, kNewVersion);
    parentHost_ = t.r.parentHost;
    name_ = LastName(t.r.host);
    pending_ = rehearsal::Detached(NewEntry(t.r, targetDos_));
    pending_->replacement = true;
    auto impl = std::make_unique<StoredFile>(targetDos_, parentHost_, recordSize, 0);
    impl->SetPathNote(kNewVersion);
    impl->Attach(pending_.get());
    own_ = impl.get();
    file_ = std::move(impl);
  }
  // The open file writes into the pending version: it goes first.
  ~StoredReplacing() override { file_.reset(); }

  std::unique_ptr<OpenFile> TakeFile() override { return std::move(file_); }

  void Commit(File& target) override {
    own_->FlushWrites();
    target.Close();
    own_ = nullptr;
    rehearsal::Install(parentHost_, name_, std::move(pending_));
  }

 private:
  std::string targetDos_;
  std::string parentHost_;
  std::string name_;
  std::unique_ptr<rehearsal::Entry> pending_;
  std::unique_ptr<StoredFile> file_;
  StoredFile* own_ = nullptr;
};

}  // namespace

RehearsalFileSystem& RehearsalFiles() {
  static RehearsalFileSystem rehearsal(RealFiles());
  return rehearsal;
}

void RehearsalFileSystem::Reset() {
  {
    std::lock_guard<std::mutex> lock(dirWritableLock_);
    dirWritable_.clear();
  }
  rehearsal::Reset();
}

std::unique_ptr<OpenFile> RehearsalFileSystem::TryOpen(const std::string& dos, std::size_t recordSize,
                                                       File::OpenFailure* why) {
  dos::Resolved r = dos::Resolve(dos);
  if (std::unique_ptr<OpenFile> stored = OpenStored(r, dos, recordSize)) return stored;
  return host_.TryOpenResolved(r, dos, recordSize, why);
}

std::unique_ptr<OpenFile> RehearsalFileSystem::Open(const std::string& dos, std::size_t recordSize) {
  dos::Resolved r = dos::Resolve(dos);
  if (std::unique_ptr<OpenFile> stored = OpenStored(r, dos, recordSize)) return stored;
  return host_.OpenResolved(r, dos, recordSize);
}

int RehearsalFileSystem::CreateWouldFail(const dos::Resolved& r) {
  struct stat st;
  if (r.exists) {
    if (::stat(r.host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      return ::access(r.host.c_str(), W_OK) == 0 ? 0 : errno;
    }
    // A symbolic link that leads nowhere: the create makes the file it
    // names, in that file's directory, which must be there and take it.
    if (errno != ENOENT) return errno;
    const std::string real = FollowLinks(r.host);
    if (real.empty()) return ELOOP;
    if (real != r.host) {
      const std::string dir = DirOf(real);
      if (::stat(dir.c_str(), &st) != 0) return errno;
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    }
  }
  std::lock_guard<std::mutex> lock(dirWritableLock_);
  auto [it, fresh] = dirWritable_.emplace(r.parentHost, 0);
  if (fresh) it->second = ::access(r.parentHost.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  return it->second;
}

std::unique_ptr<OpenFile> RehearsalFileSystem::Create(const std::string& dos, std::size_t recordSize) {
  return CreateResolved(ResolveCreate(dos), dos, recordSize);
}

std::shared_ptr<const dos::Resolved> RehearsalFileSystem::Plan(const std::string& dos, bool forCreate) {
  return std::make_shared<dos::Resolved>(forCreate ? dos::ResolveForCreate(dos) : dos::Resolve(dos));
}

std::unique_ptr<OpenFile> RehearsalFileSystem::CreatePlanned(const dos::Resolved& r, const std::string& dos,
                                                             std::size_t recordSize) {
  if (r.error) RuntimeError(r.error, "create", dos, std::strerror(r.reason));
  return CreateResolved(r, dos, recordSize);
}

std::unique_ptr<OpenFile> RehearsalFileSystem::TryOpenPlanned(const dos::Resolved& r, const std::string& dos,
                                                              std::size_t recordSize, File::OpenFailure* why) {
  if (std::unique_ptr<OpenFile> stored = OpenStored(r, dos, recordSize)) return stored;
  return host_.TryOpenResolved(r, dos, recordSize, why);
}

std::unique_ptr<OpenFile> RehearsalFileSystem::CreateResolved(const dos::Resolved& r, const std::string& dos,
                                                              std::size_t recordSize) {
  struct stat st;
  if (r.exists && ::stat(r.host.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    RuntimeError(rte::kAccessDenied, "create", dos, kNotRegular);
  if (int e = CreateWouldFail(r)) Fail(Op::kCreate, dos, e, r.parentHost);
  if (TruncatesSource(r)) RaiseRewritten(r, dos);
  rehearsal::Entry& e = rehearsal::Start(r.parentHost, LastName(r.host), NewEntry(r, dos));
  auto impl = std::make_unique<StoredFile>(dos, r.parentHost, recordSize, 0);
  // What the create made, by the identity the store gives it, so that a
  // unit's keys know it as the conversion's do (UndoCreate leaves a
  // rehearsal alone).
  impl->SetCreated(File::Created{r.host, false, FileId{e.idDevice, e.idInode}});
  impl->Attach(&e);
  return impl;
}

std::unique_ptr<Replacing> RehearsalFileSystem::Replace(const std::string& targetDosPath,
                                                        std::size_t recordSize) {
  return std::make_unique<StoredReplacing>(targetDosPath, recordSize);
}

// A file the rehearsal wrote is the file the conversion would find there,
// under any spelling that leads to it, and through a link to it too.
std::optional<FileId> RehearsalFileSystem::WrittenIdentity(const dos::Resolved& r, bool throughLinks) {
  if (r.error) return std::nullopt;
  std::optional<rehearsal::Facts> e;
  if (!throughLinks) {
    e = rehearsal::Look(r.parentHost, LastName(r.host), false);
  } else {
    const std::string end = r.exists ? FollowLinks(r.host) : r.host;
    if (!end.empty()) e = rehearsal::Look(end == r.host ? r.parentHost : DirOf(end), LastName(end), false);
  }
  if (!e) return std::nullopt;
  return FileId{e->idDevice, e->idInode};
}

void RehearsalFileSystem::SyncWritten() { ForgetWrittenFileSystems(); }

}  // namespace wm::fs
