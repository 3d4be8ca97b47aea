#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <set>
#include <utility>

#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/notices.h"
#include "platform/rehearsal_store.h"

namespace wm::fs {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kFirstFill = 1 << 13;

// ---- buffers ---------------------------------------------------------------

// Buffers outlive the files that used them: a conversion opens thousands of
// small files, and fresh memory for each one (faulted in, then handed back
// to the system) costs more than the reading itself. A few are kept.
constexpr int kKeptBuffers = 8;
std::uint8_t* g_kept[kKeptBuffers];
int g_keptCount = 0;

std::uint8_t* TakeBuffer() {
  if (g_keptCount > 0) return g_kept[--g_keptCount];
  return new std::uint8_t[kBufferSize];
}

struct GiveBack {
  void operator()(std::uint8_t* b) const {
    if (g_keptCount < kKeptBuffers)
      g_kept[g_keptCount++] = b;
    else
      delete[] b;
  }
};
using Buffer = std::unique_ptr<std::uint8_t[], GiveBack>;

// ---- fault injection -------------------------------------------------------

std::uint64_t g_opCount = 0;
std::uint64_t g_faultAt = 0;
FaultKind g_faultKind = FaultKind::FailOpen;

// True when this operation is the one chosen to fail.
bool Faulted() {
  ++g_opCount;
  if (g_faultAt != 0 && g_opCount == g_faultAt) {
    g_faultAt = 0;
    return true;
  }
  return false;
}

// ---- the rehearsal and the files read -------------------------------------

bool g_rehearsal = false;

// The files this run has opened for reading, by device and inode: a create
// that truncates one of them rewrites a source in place, which the operator
// is told of (one data directory for both installations).
std::set<std::pair<std::uint64_t, std::uint64_t>> g_read;

void NoteRead(const struct stat& st) { g_read.emplace(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)); }

bool WasRead(const std::string& host, struct stat* st) {
  if (::stat(host.c_str(), st) != 0) return false;
  return g_read.count({std::uint64_t(st->st_dev), std::uint64_t(st->st_ino)}) != 0;
}

// ---- errors ----------------------------------------------------------------

enum class Op { kOpen, kCreate, kRead, kWrite, kSeek, kSize, kClose };

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen: return "open";
    case Op::kCreate: return "create";
    case Op::kRead: return "read";
    case Op::kWrite: return "write";
    case Op::kSeek: return "seek";
    case Op::kSize: return "size";
    case Op::kClose: return "close";
  }
  return "?";
}

bool DirExists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DosNumber(int err, Op op, const std::string& parentHost) {
  switch (err) {
    case ENOENT: return DirExists(parentHost) ? rte::kFileNotFound : rte::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return rte::kPathNotFound;
    case EMFILE:
    case ENFILE: return rte::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return rte::kDiskFull;
    case EIO: return op == Op::kRead ? rte::kShortRead : rte::kDiskFull;
    case ENOMEM: return rte::kOutOfMemory;
    default: return rte::kAccessDenied;
  }
}

[[noreturn]] void Fail(Op op, const std::string& dosPath, int err, const std::string& parentHost) {
  int n = DosNumber(err, op, parentHost);
  std::string reason = n == rte::kOutOfMemory ? ReasonFor(n) : std::string(std::strerror(err));
  RuntimeError(n, OpName(op), dosPath, reason);
}

[[noreturn]] void FailShortRead(const std::string& dosPath) {
  RuntimeError(rte::kShortRead, "read", dosPath, ReasonFor(rte::kShortRead));
}

// ---- temporary files, removable from a signal handler ----------------------

constexpr int kMaxTemps = 8;
constexpr int kTempPathMax = 4096;
char g_temps[kMaxTemps][kTempPathMax];
std::atomic<bool> g_tempUsed[kMaxTemps];

int RegisterTemp(const std::string& host) {
  for (int i = 0; i < kMaxTemps; ++i) {
    if (!g_tempUsed[i].load() && host.size() < kTempPathMax) {
      std::memcpy(g_temps[i], host.c_str(), host.size() + 1);
      g_tempUsed[i].store(true);
      return i;
    }
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot >= 0) g_tempUsed[slot].store(false);
}

}  // namespace

void RemoveTemporaries() {
  for (int i = 0; i < kMaxTemps; ++i)
    if (g_tempUsed[i].load()) ::unlink(g_temps[i]);
}

void SetRehearsal(bool on) {
  g_rehearsal = on;
  rehearsal::Reset();
}
bool Rehearsing() { return g_rehearsal; }
void ForgetReads() { g_read.clear(); }

void InjectFault(std::uint64_t nth, FaultKind kind) {
  g_faultAt = nth == 0 ? 0 : g_opCount + nth;
  g_faultKind = kind;
}
std::uint64_t OperationCount() { return g_opCount; }
void ResetOperationCount() {
  g_opCount = 0;
  g_faultAt = 0;
}

// ---- the open file ---------------------------------------------------------

class FileImpl {
 public:
  FileImpl(int fd, std::string dos, std::string parentHost, std::size_t rec, std::int64_t size)
      : fd_(fd), dos_(std::move(dos)), parentHost_(std::move(parentHost)), rec_(rec ? rec : 1),
        size_(size) {}
  // A file left open by a runtime error elsewhere keeps what was written to
  // it: the buffered bytes go out, quietly, since the run is ending anyway.
  ~FileImpl() {
    if (mem_) FlushWrites();
    if (fd_ < 0) return;
    const std::uint8_t* p = wbuf_.get();
    std::size_t n = wlen_;
    std::int64_t at = wstart_;
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      p += w;
      n -= std::size_t(w);
      at += w;
    }
    ::close(fd_);
  }

  int fd_;
  std::string dos_;
  std::string parentHost_;
  std::size_t rec_;
  std::int64_t size_;  // the file's size as this program knows it
  std::int64_t pos_ = 0;
  // In a rehearsal: the stored file that takes the place of the descriptor.
  rehearsal::Entry* mem_ = nullptr;

  // Read buffer: bytes [rstart_, rstart_ + rlen_) of the file.
  Buffer rbuf_;
  std::int64_t rstart_ = 0;
  std::size_t rlen_ = 0;
  // How much the next refill asks for: a file read for one record (the
  // colour table in USER.LST) costs one small read, a file read through
  // doubles its reads up to the whole buffer.
  std::size_t fill_ = kFirstFill;
  // Write buffer: bytes waiting to go to [wstart_, wstart_ + wlen_).
  Buffer wbuf_;
  std::int64_t wstart_ = 0;
  std::size_t wlen_ = 0;

  [[noreturn]] void Fail(Op op, int err) { fs::Fail(op, dos_, err, parentHost_); }

  void PwriteAll(const std::uint8_t* p, std::size_t n, std::int64_t at) {
    if (mem_) return rehearsal::Write(*mem_, p, n, at);
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, at);
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(Op::kWrite, errno);
      }
      if (w == 0) Fail(Op::kWrite, ENOSPC);
      p += w;
      n -= std::size_t(w);
      at += w;
    }
  }

  void FlushWrites() {
    if (wlen_ == 0) return;
    std::size_t n = wlen_;
    wlen_ = 0;
    PwriteAll(wbuf_.get(), n, wstart_);
  }

  std::size_t PreadSome(std::uint8_t* p, std::size_t n, std::int64_t at) {
    if (mem_) return rehearsal::Read(*mem_, p, n, at);
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::pread(fd_, p + got, n - got, at + std::int64_t(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(Op::kRead, errno);
      }
      if (r == 0) break;
      got += std::size_t(r);
    }
    return got;
  }

  std::size_t Read(std::uint8_t* out, std::size_t n) {
    FlushWrites();
    std::size_t done = 0;
    while (done < n) {
      if (pos_ >= rstart_ && pos_ < rstart_ + std::int64_t(rlen_)) {
        std::size_t off = std::size_t(pos_ - rstart_);
        std::size_t take = std::min(n - done, rlen_ - off);
        std::memcpy(out + done, rbuf_.get() + off, take);
        done += take;
        pos_ += std::int64_t(take);
        continue;
      }
      std::size_t want = n - done;
      if (want >= kBufferSize) {
        std::size_t got = PreadSome(out + done, want, pos_);
        done += got;
        pos_ += std::int64_t(got);
        break;
      }
      if (!rbuf_) rbuf_.reset(TakeBuffer());
      rstart_ = pos_;
      const std::size_t ask = std::max(fill_, want);
      fill_ = std::min(fill_ * 2, kBufferSize);
      rlen_ = PreadSome(rbuf_.get(), ask, pos_);
      if (rlen_ == 0) break;
    }
    return done;
  }

  void Write(const std::uint8_t* p, std::size_t n) {
    // Anything buffered for reading may now be stale.
    if (rlen_ && pos_ < rstart_ + std::int64_t(rlen_) && pos_ + std::int64_t(n) > rstart_)
      rlen_ = 0;
    if (wlen_ && pos_ != wstart_ + std::int64_t(wlen_)) FlushWrites();
    if (wlen_ == 0) wstart_ = pos_;
    if (wlen_ + n > kBufferSize) {
      FlushWrites();
      wstart_ = pos_;
      if (n >= kBufferSize) {
        PwriteAll(p, n, pos_);
        pos_ += std::int64_t(n);
        size_ = std::max(size_, pos_);
        return;
      }
    }
    if (!wbuf_) wbuf_.reset(TakeBuffer());
    std::memcpy(wbuf_.get() + wlen_, p, n);
    wlen_ += n;
    pos_ += std::int64_t(n);
    size_ = std::max(size_, pos_);
  }
};

namespace {

std::string LastName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }

// In a rehearsal, a file the rehearsal wrote opens from the store.
std::unique_ptr<FileImpl> OpenStored(const dos::Resolved& r, const std::string& dos,
                                     std::size_t recordSize) {
  if (!g_rehearsal || r.error) return nullptr;
  rehearsal::Entry* e = rehearsal::Find(r.parentHost, LastName(r.host));
  if (!e) return nullptr;
  auto impl = std::make_unique<FileImpl>(-1, dos, r.parentHost, recordSize, e->size);
  impl->mem_ = e;
  return impl;
}

// A create that truncates a file this run has read rewrites a source with
// its converted form: said once, for the summary and the rehearsal.
void NoteTruncatedSource(const dos::Resolved& r, const std::string& dos) {
  struct stat st;
  if (!r.exists || !WasRead(r.host, &st) || st.st_size == 0) return;
  note::Notice n;
  n.kind = note::Kind::kInPlace;
  n.text = dos + " is read from the old installation and then written with its converted form.";
  n.dosPath = dos;
  n.hostPath = r.host;
  note::Raise(std::move(n));
}

// What a real create of `r` would meet, checked without making anything:
// 0, or the errno the create would fail with.
int CreateWouldFail(const dos::Resolved& r) {
  struct stat st;
  if (r.exists && ::stat(r.host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(r.host.c_str(), W_OK) == 0 ? 0 : errno;
  }
  return ::access(r.parentHost.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The store's record of a file the rehearsal is about to write.
rehearsal::Entry NewEntry(const dos::Resolved& r, const std::string& dos) {
  rehearsal::Entry e;
  e.dosPath = dos;
  e.host = r.host;
  struct stat st;
  if (::stat(r.parentHost.c_str(), &st) == 0) e.device = std::uint64_t(st.st_dev);
  if (rehearsal::Entry* was = rehearsal::Find(r.parentHost, LastName(r.host))) {
    e.existed = was->existed;
    e.oldSize = was->oldSize;
  } else if (r.exists && ::stat(r.host.c_str(), &st) == 0) {
    e.existed = true;
    e.oldSize = st.st_size;
  }
  return e;
}

}  // namespace

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::File(std::unique_ptr<FileImpl> impl) : impl_(std::move(impl)) {}

std::optional<File> File::TryOpen(std::string_view dosPath, std::size_t recordSize) {
  OpenFailure ignored;
  return TryOpen(dosPath, recordSize, &ignored);
}

std::optional<File> File::TryOpen(std::string_view dosPath, std::size_t recordSize,
                                  OpenFailure* why) {
  std::string dos(dosPath);
  auto failed = [&](int dosError, int sysError) {
    *why = OpenFailure{dosError, sysError};
    return std::nullopt;
  };
  if (Faulted()) {
    return g_faultKind == FaultKind::DiskFull ? failed(rte::kDiskFull, ENOSPC)
                                              : failed(rte::kAccessDenied, EACCES);
  }
  dos::Resolved r = dos::Resolve(dos);
  if (std::unique_ptr<FileImpl> stored = OpenStored(r, dos, recordSize)) return File(std::move(stored));
  if (r.error) return failed(r.error, r.reason);
  int fd = ::open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(DosNumber(errno, Op::kOpen, r.parentHost), errno);
  struct stat st;
  int e = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (e != 0) {
    ::close(fd);
    return failed(DosNumber(e, Op::kOpen, r.parentHost), e);
  }
  NoteRead(st);
  return File(std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, st.st_size));
}

void File::ReportOpenFailure(std::string_view dosPath, const OpenFailure& why) {
  RuntimeError(why.dosError, "open", dosPath, std::strerror(why.sysError));
}

File File::Open(std::string_view dosPath, std::size_t recordSize) {
  std::string dos(dosPath);
  dos::Resolved r = dos::Resolve(dos);
  if (Faulted()) Fail(Op::kOpen, dos, g_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/");
  if (std::unique_ptr<FileImpl> stored = OpenStored(r, dos, recordSize)) return File(std::move(stored));
  if (r.error) RuntimeError(r.error, "open", dos, std::strerror(r.reason));
  int fd = ::open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(Op::kOpen, dos, errno, r.parentHost);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    Fail(Op::kOpen, dos, e, r.parentHost);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail(Op::kOpen, dos, EISDIR, r.parentHost);
  }
  NoteRead(st);
  return File(std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, st.st_size));
}

File File::Create(std::string_view dosPath, std::size_t recordSize) {
  std::string dos(dosPath);
  dos::Resolved r = dos::ResolveForCreate(dos);
  if (Faulted()) Fail(Op::kCreate, dos, g_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/");
  if (r.error) RuntimeError(r.error, "create", dos, std::strerror(r.reason));
  if (g_rehearsal) {
    if (int e = CreateWouldFail(r)) Fail(Op::kCreate, dos, e, r.parentHost);
    NoteTruncatedSource(r, dos);
    rehearsal::Entry& e = rehearsal::Start(r.parentHost, LastName(r.host), NewEntry(r, dos));
    auto impl = std::make_unique<FileImpl>(-1, dos, r.parentHost, recordSize, 0);
    impl->mem_ = &e;
    return File(std::move(impl));
  }
  NoteTruncatedSource(r, dos);
  int fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(Op::kCreate, dos, errno, r.parentHost);
  if (!r.exists) {
    std::size_t slash = r.host.find_last_of('/');
    dos::NoteCreated(r.parentHost, r.host.substr(slash + 1));
  }
  return File(std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, 0));
}

void File::ShortRead() const { FailShortRead(impl_->dos_); }

void File::ReadRecord(void* record) {
  if (Faulted()) FailShortRead(impl_->dos_);
  std::size_t got = impl_->Read(static_cast<std::uint8_t*>(record), impl_->rec_);
  if (got != impl_->rec_) FailShortRead(impl_->dos_);
}

std::size_t File::ReadSome(void* buffer, std::size_t n) {
  if (Faulted()) return 0;
  return impl_->Read(static_cast<std::uint8_t*>(buffer), n);
}

void File::WriteRecord(const void* record) { Write(record, impl_->rec_); }

void File::Write(const void* bytes, std::size_t n) {
  if (Faulted()) impl_->Fail(Op::kWrite, ENOSPC);
  impl_->Write(static_cast<const std::uint8_t*>(bytes), n);
}

void File::SeekRecord(std::int64_t record) { SeekByte(record * std::int64_t(impl_->rec_)); }

void File::SeekByte(std::int64_t position) {
  if (Faulted() || position < 0) impl_->Fail(Op::kSeek, EINVAL);
  impl_->pos_ = position;
}

std::int64_t File::SizeBytes() {
  if (Faulted()) impl_->Fail(Op::kSize, EIO);
  return impl_->size_;
}

std::int64_t File::SizeRecords() { return SizeBytes() / std::int64_t(impl_->rec_); }

std::int64_t File::PositionBytes() { return impl_->pos_; }

bool File::AtEnd() { return impl_->pos_ >= impl_->size_; }

void File::Close() {
  if (!impl_) return;
  std::unique_ptr<FileImpl> f = std::move(impl_);
  if (Faulted()) f->Fail(Op::kClose, ENOSPC);
  f->FlushWrites();
  int fd = f->fd_;
  f->fd_ = -1;
  if (fd < 0) return;  // a file of the rehearsal store
  if (::close(fd) != 0 && errno != EINTR) f->Fail(Op::kClose, errno);
}

const std::string& File::DosPath() const { return impl_->dos_; }

bool SameFile(std::string_view a, std::string_view b) {
  dos::Resolved ra = dos::Resolve(a), rb = dos::Resolve(b);
  if (ra.error || rb.error || !ra.exists || !rb.exists) return false;
  struct stat sa, sb;
  if (::stat(ra.host.c_str(), &sa) != 0 || ::stat(rb.host.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- replacing a file in one step -----------------------------------------

namespace {
int g_tempSerial = 0;

mode_t CurrentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}
}  // namespace

Replacement::Replacement(std::string_view targetDosPath, std::size_t recordSize)
    : targetDos_(targetDosPath) {
  dos::Resolved r = dos::ResolveForCreate(targetDos_);
  if (Faulted()) Fail(Op::kCreate, targetDos_, g_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/");
  if (r.error) RuntimeError(r.error, "create", targetDos_, std::strerror(r.reason));
  targetHost_ = r.host;
  parentHost_ = r.parentHost;
  name_ = r.host.substr(r.host.find_last_of('/') + 1);
  if (g_rehearsal) {
    // The temporary would be created beside the target, the rename made there.
    if (::access(parentHost_.c_str(), W_OK | X_OK) != 0) Fail(Op::kCreate, targetDos_, errno, parentHost_);
    pending_ = rehearsal::Detached(NewEntry(r, targetDos_));
    auto impl = std::make_unique<FileImpl>(-1, targetDos_, parentHost_, recordSize, 0);
    impl->mem_ = pending_.get();
    file_ = File(std::move(impl));
    return;
  }
  tempHost_ = parentHost_ + (parentHost_.back() == '/' ? "" : "/") + "." + name_ + ".wm2cv-" +
              std::to_string(::getpid()) + "-" + std::to_string(++g_tempSerial);
  // Everything that may allocate comes before the file is made: once it
  // exists, nothing can fail before the destructor is sure to remove it.
  auto impl = std::make_unique<FileImpl>(-1, targetDos_, parentHost_, recordSize, 0);
  slot_ = RegisterTemp(tempHost_);
  int fd = ::open(tempHost_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    UnregisterTemp(slot_);
    slot_ = -1;
    Fail(Op::kCreate, targetDos_, errno, parentHost_);
  }
  impl->fd_ = fd;
  file_ = File(std::move(impl));
}

Replacement::~Replacement() {
  if (pending_) return;
  if (!committed_) {
    file_ = File();
    ::unlink(tempHost_.c_str());
  }
  UnregisterTemp(slot_);
}

void Replacement::Commit() {
  FileImpl& f = *file_.impl_;
  if (Faulted()) f.Fail(Op::kWrite, ENOSPC);
  f.FlushWrites();
  if (pending_) {
    file_.Close();
    committed_ = true;
    rehearsal::Install(parentHost_, name_, std::move(pending_));
    return;
  }
  if (::fsync(f.fd_) != 0) f.Fail(Op::kWrite, errno);
  struct stat st;
  mode_t mode = 0666 & ~CurrentUmask();
  if (::stat(targetHost_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (::fchmod(f.fd_, mode) != 0) f.Fail(Op::kClose, errno);
  file_.Close();
  if (Faulted()) fs::Fail(Op::kClose, targetDos_, EIO, parentHost_);
  if (::rename(tempHost_.c_str(), targetHost_.c_str()) != 0)
    fs::Fail(Op::kClose, targetDos_, errno, parentHost_);
  committed_ = true;
  UnregisterTemp(slot_);
  slot_ = -1;
  dos::NoteCreated(parentHost_, name_);
  // The new entry is only durable once its directory is on disk too; a
  // failure here means the replacement may not survive a crash.
  int dfd = ::open(parentHost_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) fs::Fail(Op::kClose, targetDos_, errno, parentHost_);
  if (::fsync(dfd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(dfd);
    fs::Fail(Op::kClose, targetDos_, e, parentHost_);
  }
  ::close(dfd);
}

}  // namespace wm::fs
