#include "platform/files/testing/faulty_file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/outcome/failure.h"

namespace wm::fs {

namespace {

// Operations are counted per thread: the sweep that fails each one in turn
// runs with one worker, and a worker's count costs no lock.
thread_local std::uint64_t t_opCount = 0;
thread_local std::uint64_t t_faultAt = 0;
thread_local FaultKind t_faultKind = FaultKind::FailOpen;

// True when this operation is the one chosen to fail.
bool Faulted() {
  ++t_opCount;
  if (t_faultAt != 0 && t_opCount == t_faultAt) {
    t_faultAt = 0;
    return true;
  }
  return false;
}

// The errno an open or a create chosen to fail meets.
int OpenErrno() { return t_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES; }

// Faults by file, for any thread: the next read or write of a file whose
// DOS path ends with the given name fails.
std::atomic<bool> g_fileFaultArmed{false};
std::atomic<bool> g_fileFaultStruck{false};  // the fault by name has struck (a full disk stays armed)
std::mutex g_fileFaultMutex;
std::string g_fileFaultName;
FaultKind g_fileFaultKind = FaultKind::ShortRead;
std::int64_t g_fileFaultAt = -1;  // the byte the operation must cover, or -1 for any

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (upper(s[s.size() - tail.size() + i]) != upper(tail[i])) return false;
  return true;
}

// True when an operation of `kind` on `dos` is the one chosen: once, or
// for a full disk at every write of the file from then on; `struck`, when
// given, receives the byte it was armed for (-1: any).
bool FileFaulted(const std::string& dos, FaultKind kind, std::int64_t at, std::size_t n,
                 std::int64_t* struck = nullptr) {
  if (!g_fileFaultArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_fileFaultMutex);
  if (g_fileFaultKind != kind || g_fileFaultName.empty() || !EndsWithNoCase(dos, g_fileFaultName)) return false;
  // An open has no byte to cover.
  if (kind != FaultKind::FailOpen && g_fileFaultAt >= 0 &&
      (g_fileFaultAt < at || g_fileFaultAt >= at + std::int64_t(n)))
    return false;
  if (struck) *struck = g_fileFaultAt;
  // A full disk stays full: a write to the file again (a unit's work
  // redone) meets it again.
  g_fileFaultStruck.store(true);
  if (kind == FaultKind::DiskFull) return true;
  g_fileFaultName.clear();
  g_fileFaultArmed.store(false);
  return true;
}

// An open or a create of `dos` chosen by name to fail.
bool OpenFaulted(const std::string& dos) { return FileFaulted(dos, FaultKind::FailOpen, -1, 0); }

// The operations noted for a sweep by name, from every thread.
std::atomic<bool> g_noting{false};
std::mutex g_notedMutex;
std::vector<NotedOperation> g_noted;

void Note(FaultKind kind, const std::string& dos, std::int64_t at = 0, bool planned = false) {
  if (!g_noting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_notedMutex);
  g_noted.push_back({kind, dos, at, planned});
}

// The plans chosen to fail when they are made, with the errno they meet.
// Each is kept alive while it waits, so that no later plan takes its
// address.
std::mutex g_struckMutex;
std::map<const dos::Resolved*, std::pair<std::shared_ptr<const dos::Resolved>, int>> g_struck;

// The errno a planned file meets when it is made, and takes it off the
// list; -1 when it was not chosen.
int TakeStruck(const dos::Resolved& r) {
  std::lock_guard<std::mutex> lock(g_struckMutex);
  auto it = g_struck.find(&r);
  if (it == g_struck.end()) return -1;
  const int err = it->second.second;
  g_struck.erase(it);
  return err;
}

void ForgetStruck() {
  std::lock_guard<std::mutex> lock(g_struckMutex);
  g_struck.clear();
}

class FaultyFile : public OpenFile {
 public:
  explicit FaultyFile(std::unique_ptr<OpenFile> inner) : inner_(std::move(inner)) {}

  void ReadRecord(void* record) override {
    Note(FaultKind::ShortRead, DosPath(), Position());
    if (Faulted() || FileFaulted(DosPath(), FaultKind::ShortRead, Position(), RecordSize()))
      FailShortRead(DosPath());
    inner_->ReadRecord(record);
  }
  std::size_t ReadSome(void* buffer, std::size_t n) override {
    if (n > 0) Note(FaultKind::ShortRead, DosPath(), Position());
    if (Faulted() || FileFaulted(DosPath(), FaultKind::ShortRead, Position(), n)) return 0;
    return inner_->ReadSome(buffer, n);
  }
  void Write(const void* bytes, std::size_t n) override {
    if (n > 0) Note(FaultKind::DiskFull, DosPath(), Position());
    if (Faulted()) Fail(Op::kWrite, ENOSPC);
    std::int64_t struck = -1;
    if (FileFaulted(DosPath(), FaultKind::DiskFull, Position(), n, &struck)) {
      // A disk that fills at a byte takes the bytes before it, as a short
      // write does, and fails there.
      if (struck > Position()) {
        inner_->Write(bytes, std::size_t(struck - Position()));
        inner_->FlushWrites();
      }
      Fail(Op::kWrite, ENOSPC);
    }
    inner_->Write(bytes, n);
  }
  void Seek(std::int64_t position) override {
    if (Faulted()) Fail(Op::kSeek, EINVAL);
    inner_->Seek(position);
  }
  std::int64_t Size() override {
    if (Faulted()) Fail(Op::kSize, EIO);
    return inner_->Size();
  }
  void Close() override {
    if (Faulted()) Fail(Op::kClose, ENOSPC);
    inner_->Close();
  }
  void Release() override { inner_->Release(); }

  const std::string& DosPath() const override { return inner_->DosPath(); }
  std::size_t RecordSize() const override { return inner_->RecordSize(); }
  std::int64_t Position() const override { return inner_->Position(); }
  bool AtEnd() const override { return inner_->AtEnd(); }
  std::unique_ptr<OpenFile> Twin() const override { return std::make_unique<FaultyFile>(inner_->Twin()); }
  void Discard() override { inner_->Discard(); }
  File::Created TakeCreated() noexcept override { return inner_->TakeCreated(); }
  std::int64_t WrittenEnd() override { return inner_->WrittenEnd(); }
  void CutTo(std::int64_t bytes) override { inner_->CutTo(bytes); }
  void FlushWrites() override { inner_->FlushWrites(); }
  [[noreturn]] void Fail(Op op, int err) const override {
    inner_->Fail(op, err);
    std::abort();  // not reached: the inner file's failure does not return
  }

 private:
  std::unique_ptr<OpenFile> inner_;
};

std::unique_ptr<OpenFile> Wrapped(std::unique_ptr<OpenFile> f) {
  if (!f) return nullptr;
  return std::make_unique<FaultyFile>(std::move(f));
}

class FaultyReplacing : public Replacing {
 public:
  explicit FaultyReplacing(std::unique_ptr<Replacing> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<OpenFile> TakeFile() override {
    auto f = std::make_unique<FaultyFile>(inner_->TakeFile());
    file_ = f.get();
    return f;
  }
  void Flush() override { inner_->Flush(); }
  void Commit(File& target) override {
    if (Faulted()) file_->Fail(Op::kWrite, ENOSPC);
    inner_->Commit(target);
  }

 private:
  std::unique_ptr<Replacing> inner_;
  FaultyFile* file_ = nullptr;
};

// The one every run of a test process goes through, once a test has
// counted or armed anything (put back should a test have set another).
void Install() {
  static FaultyFileSystem faulty(InUse());
  SetWrapper(&faulty);
}

}  // namespace

std::unique_ptr<OpenFile> FaultyFileSystem::TryOpen(const std::string& dosPath, std::size_t recordSize,
                                                    File::OpenFailure* why) {
  Note(FaultKind::FailOpen, dosPath);
  if (Faulted()) {
    const bool full = t_faultKind == FaultKind::DiskFull;
    *why = File::OpenFailure{full ? rte::kDiskFull : rte::kAccessDenied, full ? ENOSPC : EACCES};
    return nullptr;
  }
  if (OpenFaulted(dosPath)) {
    *why = File::OpenFailure{rte::kAccessDenied, EACCES};
    return nullptr;
  }
  return Wrapped(inner_->TryOpen(dosPath, recordSize, why));
}

std::unique_ptr<OpenFile> FaultyFileSystem::Open(const std::string& dosPath, std::size_t recordSize) {
  Note(FaultKind::FailOpen, dosPath);
  if (Faulted()) Fail(Op::kOpen, dosPath, OpenErrno(), "/");
  if (OpenFaulted(dosPath)) Fail(Op::kOpen, dosPath, EACCES, "/");
  return Wrapped(inner_->Open(dosPath, recordSize));
}

std::unique_ptr<OpenFile> FaultyFileSystem::Create(const std::string& dosPath, std::size_t recordSize) {
  Note(FaultKind::FailOpen, dosPath);
  if (Faulted()) Fail(Op::kCreate, dosPath, OpenErrno(), "/");
  if (OpenFaulted(dosPath)) Fail(Op::kCreate, dosPath, EACCES, "/");
  return Wrapped(inner_->Create(dosPath, recordSize));
}

std::unique_ptr<Replacing> FaultyFileSystem::Replace(const std::string& targetDosPath, std::size_t recordSize) {
  Note(FaultKind::FailOpen, targetDosPath);
  if (Faulted()) Fail(Op::kCreate, targetDosPath, OpenErrno(), "/", kNewVersion);
  if (OpenFaulted(targetDosPath)) Fail(Op::kCreate, targetDosPath, EACCES, "/", kNewVersion);
  return std::make_unique<FaultyReplacing>(inner_->Replace(targetDosPath, recordSize));
}

// A planned file is counted here, where a sequential run would make it, and
// noted for a failure later if chosen.
std::shared_ptr<const dos::Resolved> FaultyFileSystem::Plan(const std::string& dosPath, bool forCreate) {
  std::shared_ptr<const dos::Resolved> r = inner_->Plan(dosPath, forCreate);
  if (!r) return r;  // not split: the later half is counted as the whole
  Note(FaultKind::FailOpen, dosPath, 0, true);
  int err = -1;
  if (Faulted()) err = OpenErrno();
  else if (OpenFaulted(dosPath)) err = EACCES;
  if (err >= 0) {
    std::lock_guard<std::mutex> lock(g_struckMutex);
    g_struck[r.get()] = {r, err};
  }
  return r;
}

std::unique_ptr<OpenFile> FaultyFileSystem::CreatePlanned(const dos::Resolved& r, const std::string& dosPath,
                                                          std::size_t recordSize) {
  const int err = TakeStruck(r);
  if (err >= 0) Fail(Op::kCreate, dosPath, err, "/");
  return Wrapped(inner_->CreatePlanned(r, dosPath, recordSize));
}

std::unique_ptr<OpenFile> FaultyFileSystem::TryOpenPlanned(const dos::Resolved& r, const std::string& dosPath,
                                                           std::size_t recordSize, File::OpenFailure* why) {
  const int err = TakeStruck(r);
  if (err >= 0) {
    *why = File::OpenFailure{err == ENOSPC ? rte::kDiskFull : rte::kAccessDenied, err};
    return nullptr;
  }
  return Wrapped(inner_->TryOpenPlanned(r, dosPath, recordSize, why));
}

int FaultyFileSystem::WriteOut(const std::string& hostDir, int* dirFd) {
  if (Faulted()) return EIO;
  return inner_->WriteOut(hostDir, dirFd);
}

int FaultyFileSystem::Rename(const std::string& fromHost, const std::string& toHost) {
  if (Faulted()) return EIO;
  return inner_->Rename(fromHost, toHost);
}

void InjectFileFault(std::string name, FaultKind kind, std::int64_t at) {
  Install();
  std::lock_guard<std::mutex> lock(g_fileFaultMutex);
  g_fileFaultName = std::move(name);
  g_fileFaultKind = kind;
  g_fileFaultAt = at;
  g_fileFaultStruck.store(false);
  g_fileFaultArmed.store(!g_fileFaultName.empty());
}

bool FileFaultArmed() { return g_fileFaultArmed.load() && !g_fileFaultStruck.load(); }

void InjectFault(std::uint64_t nth, FaultKind kind) {
  Install();
  ForgetStruck();
  t_faultAt = nth == 0 ? 0 : t_opCount + nth;
  t_faultKind = kind;
}

std::uint64_t OperationCount() {
  Install();
  return t_opCount;
}

void ResetOperationCount() {
  Install();
  t_opCount = 0;
  t_faultAt = 0;
  ForgetStruck();
}

void StartNoting() {
  Install();
  std::lock_guard<std::mutex> lock(g_notedMutex);
  g_noted.clear();
  g_noting.store(true);
}

std::vector<NotedOperation> TakeNoted() {
  std::lock_guard<std::mutex> lock(g_notedMutex);
  g_noting.store(false);
  return std::move(g_noted);
}

}  // namespace wm::fs
