#include "platform/files/file.h"

#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/durable.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"
#include "platform/files/rehearsal_spill.h"
#include "platform/files/rehearsal_store.h"

namespace wm::fs {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kFirstFill = 1 << 13;

// ---- buffers ---------------------------------------------------------------

// Buffers outlive the files that used them: a conversion opens thousands of
// small files, and fresh memory for each one (faulted in, then handed back
// to the system) costs more than the reading itself. A few are kept.
// Each thread keeps its own: a worker's files take and give back without
// a lock. Four: the files of one message area.
constexpr int kKeptBuffers = 4;
struct KeptBuffers {
  std::uint8_t* kept[kKeptBuffers];
  int count = 0;
  ~KeptBuffers() {
    while (count > 0) delete[] kept[--count];
  }
};
thread_local KeptBuffers t_buffers;

std::uint8_t* TakeBuffer() {
  if (t_buffers.count > 0) return t_buffers.kept[--t_buffers.count];
  return new std::uint8_t[kBufferSize];
}

struct GiveBack {
  void operator()(std::uint8_t* b) const {
    if (t_buffers.count < kKeptBuffers)
      t_buffers.kept[t_buffers.count++] = b;
    else
      delete[] b;
  }
};
using Buffer = std::unique_ptr<std::uint8_t[], GiveBack>;

// ---- fault injection -------------------------------------------------------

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

// Faults by file, for any thread: the next read or write of a file whose
// DOS path ends with the given name fails.
std::atomic<bool> g_fileFaultArmed{false};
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

// True (once) when an operation of `kind` on `dos` is the one chosen.
bool FileFaulted(const std::string& dos, FaultKind kind, std::int64_t at, std::size_t n) {
  if (!g_fileFaultArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_fileFaultMutex);
  if (g_fileFaultKind != kind || g_fileFaultName.empty() || !EndsWithNoCase(dos, g_fileFaultName)) return false;
  if (g_fileFaultAt >= 0 && (g_fileFaultAt < at || g_fileFaultAt >= at + std::int64_t(n))) return false;
  g_fileFaultName.clear();
  g_fileFaultArmed.store(false);
  return true;
}

// ---- the rehearsal and the files read -------------------------------------

bool g_rehearsal = false;
// In a rehearsal: whether each directory written in takes new files (0, or
// the errno a create there would meet).
std::map<std::string, int> g_dirWritable;

// A replaced file whose owner could not be kept is said once a run.
bool g_ownerNoticeGiven = false;

// The files this run has opened for reading, by device and inode: a create
// that truncates one of them rewrites a source in place, which the operator
// is told of (one data directory for both installations).
std::set<std::pair<std::uint64_t, std::uint64_t>> g_read;

// The identity of each directory keys were asked in, looked up once a run:
// the run makes and removes no directory, and every unit's files lie in
// the same few.
std::map<std::string, FileId> g_dirIds;

void NoteRead(const struct stat& st) { g_read.emplace(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)); }

bool WasRead(const std::string& host, struct stat* st) {
  if (::stat(host.c_str(), st) != 0) return false;
  return g_read.count({std::uint64_t(st->st_dev), std::uint64_t(st->st_ino)}) != 0;
}

// The run has removed, or replaced, the name `st` was taken from. When it
// was the file's last name the system may give its number to a file made
// later, which must not be taken for the one read; a file with another
// name stays, and stays read.
void NoteNameGone(const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_nlink <= 1)
    g_read.erase({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)});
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

[[noreturn]] void Fail(Op op, const std::string& dosPath, int err, const std::string& parentHost,
                       std::string_view pathNote = {}) {
  int n = DosNumber(err, op, parentHost);
  std::string reason = n == rte::kOutOfMemory ? ReasonFor(n) : std::string(std::strerror(err));
  RuntimeError(n, OpName(op), dosPath, reason, pathNote);
}

// A failure on the temporary that is to replace a file names the file it
// replaces, so the conversion and the rehearsal name the same one.
constexpr const char* kNewVersion = "(its new version)";

// The reason a runtime error gives for a source that is not a regular file.
constexpr const char* kNotRegular = "Not a regular file";

// Linux ignores O_NONBLOCK for the reads and writes of a regular file, so
// there the two calls that clear it again are spared for the common case.
bool NonBlockingIsMoot(const struct stat& st) {
#ifdef __linux__
  return S_ISREG(st.st_mode);
#else
  (void)st;
  return false;
#endif
}

// Opens an existing file for reading. The open never waits (a FIFO with no
// writer would hold the run forever), and only a regular file is taken: a
// FIFO, a device or a socket where a file belongs is refused as access
// denied, a directory as EISDIR. Returns the descriptor (blocking again
// where that matters, see above), or -1 with `err` and `notRegular` set.
int OpenRegular(const std::string& host, struct stat* st, int* err, bool* notRegular) {
  *notRegular = false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *err = errno;
    // A socket cannot be opened at all.
    if (*err == ENXIO) {
      *err = EACCES;
      *notRegular = true;
    }
    return -1;
  }
  int e = 0;
  if (::fstat(fd, st) != 0) {
    e = errno;
  } else if (S_ISDIR(st->st_mode)) {
    e = EISDIR;
  } else if (!S_ISREG(st->st_mode)) {
    e = EACCES;
    *notRegular = true;
  } else if (!NonBlockingIsMoot(*st)) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  }
  if (e != 0) {
    ::close(fd);
    *err = e;
    return -1;
  }
  return fd;
}

[[noreturn]] void FailShortRead(const std::string& dosPath) {
  RuntimeError(rte::kShortRead, "read", dosPath, ReasonFor(rte::kShortRead));
}

// ---- temporary files, removable from a signal handler ----------------------

// Room for every replacement the conductor may have in flight at once.
constexpr int kMaxTemps = 64;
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
  g_dirWritable.clear();
  rehearsal::Reset();
}
bool Rehearsing() { return g_rehearsal; }
void ForgetReads() {
  g_read.clear();
  g_dirIds.clear();
  g_ownerNoticeGiven = false;
}
bool ReadThisRun(const FileId& id) { return g_read.count({id.device, id.inode}) != 0; }

void InjectFileFault(std::string name, FaultKind kind, std::int64_t at) {
  std::lock_guard<std::mutex> lock(g_fileFaultMutex);
  g_fileFaultName = std::move(name);
  g_fileFaultKind = kind;
  g_fileFaultAt = at;
  g_fileFaultArmed.store(!g_fileFaultName.empty());
}

void InjectFault(std::uint64_t nth, FaultKind kind) {
  t_faultAt = nth == 0 ? 0 : t_opCount + nth;
  t_faultKind = kind;
}
std::uint64_t OperationCount() { return t_opCount; }
bool FaultStrikes() { return Faulted(); }
void ResetOperationCount() {
  t_opCount = 0;
  t_faultAt = 0;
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
    if (mem_) {
      // Into the store, which may want memory: a run ending for want of it
      // loses the rehearsed bytes, nothing more.
      try {
        FlushWrites();
      } catch (...) {
      }
      rehearsal::Detach(*mem_);
    }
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
  std::string pathNote_;  // what a failure says after dos_, if anything
  // A file this run's Create made or truncated: its host path, and whether
  // the create made the entry (for Discard).
  std::string createdHost_;
  bool fresh_ = false;
  FileId createdId_;
  bool writtenByRun_ = false;  // created by this run, or a twin of such a file
  std::size_t rec_;
  std::int64_t size_;  // the file's size as this program knows it
  std::int64_t pos_ = 0;
  // In a rehearsal: the stored file that takes the place of the descriptor.
  rehearsal::Entry* mem_ = nullptr;
  void Attach(rehearsal::Entry* e) {
    mem_ = e;
    rehearsal::Attach(*e);  // the store keeps an open file's bytes
  }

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

  [[noreturn]] void Fail(Op op, int err) { fs::Fail(op, dos_, err, parentHost_, pathNote_); }

  // The bytes this handle has written out: from the lowest offset to the
  // end of the highest (none while the end is -1).
  std::int64_t writtenLow_ = 0;
  std::int64_t writtenEnd_ = -1;
  void NoteWritten(std::int64_t at, std::int64_t n) {
    if (writtenEnd_ < 0 || at < writtenLow_) writtenLow_ = at;
    writtenEnd_ = std::max(writtenEnd_, at + n);
  }

  void PwriteAll(const std::uint8_t* p, std::size_t n, std::int64_t at) {
    if (mem_) {
      rehearsal::Write(*mem_, p, n, at);
      return NoteWritten(at, std::int64_t(n));
    }
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, at);
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(Op::kWrite, errno);
      }
      if (w == 0) Fail(Op::kWrite, ENOSPC);
      NoteWritten(at, w);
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
  // Everything the open file needs is allocated before the store attaches it.
  auto impl = std::make_unique<FileImpl>(-1, dos, r.parentHost, recordSize, 0);
  rehearsal::Entry* e = rehearsal::Open(r.parentHost, LastName(r.host));
  if (!e) return nullptr;
  impl->mem_ = e;
  impl->size_ = e->size;
  return impl;
}

// A create that truncates a file this run has read rewrites a source with
// its converted form: said once the create has worked, for the summary and
// the rehearsal (asked before, while the file still holds its bytes).
bool TruncatesSource(const dos::Resolved& r) {
  struct stat st;
  // In a rehearsal a file it wrote holds what the store has, read or not
  // as the run opened it; the file on the disk only while it is that one.
  if (g_rehearsal && !r.error)
    if (std::optional<rehearsal::Facts> was = rehearsal::Look(r.parentHost, LastName(r.host)))
      return was->size != 0 && (was->readByRun || (was->idDevice != rehearsal::kMadeDevice && r.exists &&
                                                    WasRead(r.host, &st)));
  return r.exists && WasRead(r.host, &st) && st.st_size != 0;
}

void NoteTruncatedSource(const dos::Resolved& r, const std::string& dos) {
  note::Notice n;
  n.kind = note::Kind::kInPlace;
  n.text = dos + " is read from the old installation and then written with its converted form.";
  n.dosPath = dos;
  n.hostPath = r.host;
  note::Raise(std::move(n));
}

// What a real create of `r` would meet, checked without making anything:
// 0, or the errno the create would fail with.
std::string FollowLinks(std::string host);
std::string DirOf(const std::string& host);

int CreateWouldFail(const dos::Resolved& r) {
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
  // Whether a directory takes new files is asked once a rehearsal: the
  // rehearsal changes no directory.
  auto [it, fresh] = g_dirWritable.emplace(r.parentHost, 0);
  if (fresh) it->second = ::access(r.parentHost.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  return it->second;
}

// The store's record of a file the rehearsal is about to write.
rehearsal::Entry NewEntry(const dos::Resolved& r, const std::string& dos) {
  rehearsal::Entry e;
  e.dosPath = dos;
  e.host = r.host;
  struct stat st;
  e.device = rehearsal::DeviceOf(r.parentHost);
  if (std::optional<rehearsal::Facts> was = rehearsal::Look(r.parentHost, LastName(r.host))) {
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
    return t_faultKind == FaultKind::DiskFull ? failed(rte::kDiskFull, ENOSPC)
                                              : failed(rte::kAccessDenied, EACCES);
  }
  dos::Resolved r = dos::Resolve(dos);
  if (std::unique_ptr<FileImpl> stored = OpenStored(r, dos, recordSize)) return File(std::move(stored));
  if (r.error) return failed(r.error, r.reason);
  struct stat st;
  int e = 0;
  bool notRegular = false;
  int fd = OpenRegular(r.host, &st, &e, &notRegular);
  if (fd < 0) {
    failed(DosNumber(e, Op::kOpen, r.parentHost), e);
    why->notRegular = notRegular;
    return std::nullopt;
  }
  NoteRead(st);
  return File(std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, st.st_size));
}

void File::ReportOpenFailure(std::string_view dosPath, const OpenFailure& why) {
  RuntimeError(why.dosError, "open", dosPath, why.notRegular ? kNotRegular : std::strerror(why.sysError));
}

File File::Open(std::string_view dosPath, std::size_t recordSize) {
  std::string dos(dosPath);
  dos::Resolved r = dos::Resolve(dos);
  if (Faulted()) Fail(Op::kOpen, dos, t_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/");
  if (std::unique_ptr<FileImpl> stored = OpenStored(r, dos, recordSize)) return File(std::move(stored));
  if (r.error) RuntimeError(r.error, "open", dos, std::strerror(r.reason));
  struct stat st;
  int e = 0;
  bool notRegular = false;
  int fd = OpenRegular(r.host, &st, &e, &notRegular);
  if (fd < 0 && notRegular) RuntimeError(rte::kAccessDenied, "open", dos, kNotRegular);
  if (fd < 0) Fail(Op::kOpen, dos, e, r.parentHost);
  NoteRead(st);
  return File(std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, st.st_size));
}

File File::Create(std::string_view dosPath, std::size_t recordSize) {
  std::string dos(dosPath);
  dos::Resolved r = dos::ResolveForCreate(dos);
  if (Faulted()) Fail(Op::kCreate, dos, t_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/");
  if (r.error) RuntimeError(r.error, "create", dos, std::strerror(r.reason));
  if (g_rehearsal) {
    struct stat st;
    if (r.exists && ::stat(r.host.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
      RuntimeError(rte::kAccessDenied, "create", dos, kNotRegular);
    if (int e = CreateWouldFail(r)) Fail(Op::kCreate, dos, e, r.parentHost);
    if (TruncatesSource(r)) NoteTruncatedSource(r, dos);
    rehearsal::Entry& e = rehearsal::Start(r.parentHost, LastName(r.host), NewEntry(r, dos));
    auto impl = std::make_unique<FileImpl>(-1, dos, r.parentHost, recordSize, 0);
    // What the create made, by the identity the store gives it, so that a
    // unit's keys know it as the conversion's do (UndoCreate leaves a
    // rehearsal alone).
    impl->createdHost_ = r.host;
    impl->createdId_ = FileId{e.idDevice, e.idInode};
    impl->Attach(&e);
    return File(std::move(impl));
  }
  const bool rewritesSource = TruncatesSource(r);
  // A FIFO in the file's place would take the writes until its buffer is
  // full and then hold the run: refused, as is a socket (a device such as
  // /dev/null is written as a file).
  int fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0 && errno == ENXIO) RuntimeError(rte::kAccessDenied, "create", dos, kNotRegular);
  if (fd < 0) Fail(Op::kCreate, dos, errno, r.parentHost);
  struct stat st;
  int e = 0;
  bool pipeLike = false;
  if (::fstat(fd, &st) != 0) {
    e = errno;
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    pipeLike = true;
  } else if (!NonBlockingIsMoot(st)) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  }
  if (e != 0 || pipeLike) {
    ::close(fd);
    if (pipeLike) RuntimeError(rte::kAccessDenied, "create", dos, kNotRegular);
    Fail(Op::kCreate, dos, e, r.parentHost);
  }
  if (rewritesSource) NoteTruncatedSource(r, dos);
  if (!r.exists) {
    std::size_t slash = r.host.find_last_of('/');
    dos::NoteCreated(r.parentHost, r.host.substr(slash + 1));
  }
  NoteWrittenFileSystem(std::uint64_t(st.st_dev), r.parentHost, dos);
  auto impl = std::make_unique<FileImpl>(fd, dos, r.parentHost, recordSize, 0);
  impl->createdHost_ = r.host;
  impl->fresh_ = !r.exists;
  impl->createdId_ = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  impl->writtenByRun_ = true;
  return File(std::move(impl));
}

void File::ShortRead() const { FailShortRead(impl_->dos_); }

void File::ReadRecord(void* record) {
  if (Faulted() || FileFaulted(impl_->dos_, FaultKind::ShortRead, impl_->pos_, impl_->rec_))
    FailShortRead(impl_->dos_);
  std::size_t got = impl_->Read(static_cast<std::uint8_t*>(record), impl_->rec_);
  if (got != impl_->rec_) FailShortRead(impl_->dos_);
}

std::size_t File::ReadSome(void* buffer, std::size_t n) {
  if (Faulted() || FileFaulted(impl_->dos_, FaultKind::ShortRead, impl_->pos_, n)) return 0;
  return impl_->Read(static_cast<std::uint8_t*>(buffer), n);
}

void File::WriteRecord(const void* record) { Write(record, impl_->rec_); }

void File::Write(const void* bytes, std::size_t n) {
  if (Faulted() || FileFaulted(impl_->dos_, FaultKind::DiskFull, impl_->pos_, n)) impl_->Fail(Op::kWrite, ENOSPC);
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
  // A flush that fails leaves the file open, for its owner to tell how far
  // it got; it is closed quietly when dropped.
  if (Faulted()) impl_->Fail(Op::kClose, ENOSPC);
  impl_->FlushWrites();
  std::unique_ptr<FileImpl> f = std::move(impl_);
  int fd = f->fd_;
  f->fd_ = -1;
  if (fd < 0) return;  // a file of the rehearsal store
#ifdef __linux__
  // Its way to the disk begins now; the final sync waits for what is left.
  if (f->writtenByRun_ && f->writtenEnd_ > f->writtenLow_ && EarlyWriteback())
    ::sync_file_range(fd, f->writtenLow_, f->writtenEnd_ - f->writtenLow_, SYNC_FILE_RANGE_WRITE);
#endif
  if (::close(fd) != 0 && errno != EINTR) f->Fail(Op::kClose, errno);
}

const std::string& File::DosPath() const { return impl_->dos_; }

File File::Twin() const {
  auto twin = std::make_unique<FileImpl>(-1, impl_->dos_, impl_->parentHost_, impl_->rec_, impl_->size_);
  twin->pathNote_ = impl_->pathNote_;
  if (impl_->mem_) {
    twin->Attach(impl_->mem_);
  } else {
    twin->fd_ = ::fcntl(impl_->fd_, F_DUPFD_CLOEXEC, 0);
    if (twin->fd_ < 0) twin->Fail(Op::kOpen, errno);
    twin->writtenByRun_ = impl_->writtenByRun_;
  }
  return File(std::move(twin));
}

void File::Discard() {
  if (!impl_) return;
  std::unique_ptr<FileImpl> f = std::move(impl_);
  f->wlen_ = 0;
}

File::Created File::HowCreated() const {
  if (!impl_) return {};
  return Created{impl_->createdHost_, impl_->fresh_, impl_->createdId_};
}

void UndoCreate(const File::Created& c) {
  if (c.host.empty() || g_rehearsal) return;
  if (c.fresh) {
    struct stat st;
    const bool known = ::lstat(c.host.c_str(), &st) == 0;
    if (::unlink(c.host.c_str()) == 0 && known) NoteNameGone(st);
    dos::ForgetCache();
  } else {
    while (::truncate(c.host.c_str(), 0) != 0 && errno == EINTR) {
    }
  }
}

std::int64_t File::WrittenEnd() {
  if (!impl_) return -1;
  try {
    impl_->FlushWrites();
  } catch (...) {
  }
  return impl_->writtenEnd_;
}

void File::CutTo(std::int64_t bytes) {
  if (!impl_) return;
  try {
    impl_->FlushWrites();
  } catch (...) {
  }
  impl_->size_ = bytes;
  if (impl_->mem_) return rehearsal::Cut(*impl_->mem_, bytes);
  if (impl_->fd_ < 0) return;
  while (::ftruncate(impl_->fd_, bytes) != 0 && errno == EINTR) {
  }
}

bool IsHostDirectory(const std::string& hostPath, int* err) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    *err = errno;
    return false;
  }
  *err = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return *err == 0;
}

bool SameFile(std::string_view a, std::string_view b) {
  std::optional<FileId> ia = IdentityOf(a);
  if (!ia) return false;
  std::optional<FileId> ib = IdentityOf(b);
  return ib && *ia == *ib;
}

std::optional<FileId> IdentityOf(std::string_view dosPath) {
  dos::Resolved r = dos::Resolve(dosPath);
  if (r.error) return std::nullopt;
  // In a rehearsal a file it wrote is the file the conversion would find
  // there, under any spelling that leads to it.
  if (g_rehearsal)
    if (std::optional<rehearsal::Facts> e = rehearsal::Look(r.parentHost, LastName(r.host)))
      return FileId{e->idDevice, e->idInode};
  struct stat st;
  if (!r.exists || ::stat(r.host.c_str(), &st) != 0) return std::nullopt;
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

namespace {

// A key: its kind, the identity as 16 bytes and a name, made in one
// allocation whatever the numbers (the runs that count their allocations
// make the same ones).
std::string Key(char kind, std::uint64_t device, std::uint64_t inode, std::string_view name = {}) {
  std::string k;
  k.reserve(1 + 2 * sizeof(std::uint64_t) + name.size());
  k += kind;
  k.append(reinterpret_cast<const char*>(&device), sizeof device);
  k.append(reinterpret_cast<const char*>(&inode), sizeof inode);
  k += name;
  return k;
}

}  // namespace

std::vector<std::string> KeysOf(std::string_view dosPath) {
  const dos::Resolved r = dos::ResolveForCreate(dosPath);
  std::vector<std::string> keys;
  keys.reserve(2);
  struct stat st;
  auto dir = g_dirIds.find(r.parentHost);
  if (r.error == 0 && dir == g_dirIds.end() && ::stat(r.parentHost.c_str(), &st) == 0)
    dir = g_dirIds.emplace(r.parentHost, FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).first;
  if (r.error == 0 && dir != g_dirIds.end())
    keys.push_back(Key('E', dir->second.device, dir->second.inode, LastName(r.host)));
  else
    keys.push_back(Key('P', 0, 0, dos::UpperAscii(r.host)));  // nothing can be there
  // In a rehearsal a file it wrote (through a link too) is known by the
  // identity the store gave it, as the conversion would find it on disk.
  if (g_rehearsal && r.error == 0) {
    const std::string end = r.exists ? FollowLinks(r.host) : r.host;
    if (!end.empty())
      if (std::optional<rehearsal::Facts> e = rehearsal::Look(end == r.host ? r.parentHost : DirOf(end), LastName(end))) {
        keys.push_back(Key('F', e->idDevice, e->idInode));
        return keys;
      }
  }
  if (r.exists && ::stat(r.host.c_str(), &st) == 0)
    keys.push_back(Key('F', std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)));
  return keys;
}

std::vector<std::string> KeysOf(const File::Created& made) {
  if (made.host.empty()) return {};
  return {Key('F', made.id.device, made.id.inode)};
}

// ---- replacing a file in one step -----------------------------------------

namespace {

// Temporaries are named ".NAME.wm2cv-" and a random tail, beside NAME: the
// prefix tells a leftover of a killed run from anything else.
constexpr const char* kTempMark = ".wm2cv-";
constexpr int kTempAttempts = 32;

mode_t CurrentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

std::string DirOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir + (dir.back() == '/' ? "" : "/") + name;
}

// The file a path ends at once every symbolic link on its last component is
// followed, or "" for a loop. A replacement takes the place of that file, in
// its directory, and leaves the links as they are.
std::string FollowLinks(std::string host) {
  for (int depth = 0; depth < 40; ++depth) {
    char buf[4096];
    ssize_t n = ::readlink(host.c_str(), buf, sizeof buf);
    if (n < 0 || std::size_t(n) >= sizeof buf) return host;  // not a link (or missing)
    std::string to(buf, std::size_t(n));
    host = to[0] == '/' ? to : JoinHost(DirOf(host), to);
  }
  return "";
}

}  // namespace

std::string LinkEnd(const std::string& hostPath) { return FollowLinks(hostPath); }

Reached Reach(std::string_view dosPath) {
  Reached out;
  dos::Resolved r = dos::Resolve(dosPath);
  if (r.error) return out;
  out.host = r.host;
  out.parentHost = r.parentHost;
  struct stat st;
  if (!r.exists || ::lstat(r.host.c_str(), &st) != 0) return out;
  out.entry = true;
  out.link = S_ISLNK(st.st_mode);
  if (out.link && ::stat(r.host.c_str(), &st) != 0) return out;
  out.file = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return out;
}

std::optional<FileId> HostIdentity(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

std::string RealDirectory(const std::string& hostDir) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(hostDir.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : std::string();
}

namespace {

// A random tail for a temporary's name, from the kernel's generator; the
// clock and a counter if that is not there.
std::vector<std::string> g_givenTails;

std::string RandomTail() {
  if (!g_givenTails.empty()) {
    std::string t = std::move(g_givenTails.front());
    g_givenTails.erase(g_givenTails.begin());
    return t;
  }
  static std::uint64_t counter = 0;
  std::uint64_t bits = 0;
  std::size_t got = 0;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = ::read(fd, &bits, sizeof bits);
    got = n > 0 ? std::size_t(n) : 0;
    ::close(fd);
  }
  if (got != sizeof bits) {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    bits ^= (std::uint64_t(t.tv_sec) << 30) ^ std::uint64_t(t.tv_nsec) ^ (++counter << 48);
  }
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tail;
  for (int i = 0; i < 12; ++i) {
    tail += kDigits[bits % 36];
    bits /= 36;
  }
  return tail;
}

// Removes the temporaries an earlier run, killed before it could clean up,
// left beside `name` in `dir`.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  const std::string prefix = dos::UpperAscii("." + name + kTempMark);
  // Closed however the listing ends (running out of memory included).
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d.get())) {
    std::string n = e->d_name;
    if (n.size() > prefix.size() && dos::UpperAscii(n.substr(0, prefix.size())) == prefix)
      stale.push_back(n);
  }
  d.reset();
  for (const std::string& n : stale) {
    struct stat st;
    const std::string path = JoinHost(dir, n);
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

// "user:group" by name where the system knows them, else by number.
std::string OwnerName(uid_t uid, gid_t gid) {
  std::string out;
  std::vector<char> buf(16384);
  struct passwd pw, *pwp = nullptr;
  out += ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp ? pw.pw_name
                                                                          : std::to_string(uid);
  out += ':';
  struct group gr, *grp = nullptr;
  out += ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &grp) == 0 && grp ? gr.gr_name
                                                                          : std::to_string(gid);
  return out;
}

void SayOwnerNotKept(const std::string& dos, const struct stat& old, const struct stat& now,
                     int err) {
  if (g_ownerNoticeGiven) return;
  g_ownerNoticeGiven = true;
  std::string text = dos + " could not keep its owner " + OwnerName(old.st_uid, old.st_gid) +
                     " (" + std::strerror(err) + "): it now belongs to " +
                     OwnerName(now.st_uid, now.st_gid) + ".";
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteData(text);  // names from the installation and the system
  con::WriteLine();
  note::Raise(note::Kind::kWarning, text, dos,
              "Give the file back to its owner (chown), or run the conversion as a user "
              "allowed to.");
}

}  // namespace

void SetTemporaryTails(std::vector<std::string> tails) { g_givenTails = std::move(tails); }

void SetRehearsalMemoryBudget(std::size_t bytes) { rehearsal::SetMemoryBudget(bytes); }

Replacement::Replacement(std::string_view targetDosPath, std::size_t recordSize)
    : targetDos_(targetDosPath) {
  dos::Resolved r = dos::ResolveForCreate(targetDos_);
  if (Faulted())
    Fail(Op::kCreate, targetDos_, t_faultKind == FaultKind::DiskFull ? ENOSPC : EACCES, "/", kNewVersion);
  if (r.error) RuntimeError(r.error, "create", targetDos_, std::strerror(r.reason));
  // A target behind a symbolic link: the file it points to is replaced, in
  // that file's directory, the link left in place.
  const std::string real = FollowLinks(r.host);
  if (real.empty()) Fail(Op::kCreate, targetDos_, ELOOP, r.parentHost);
  const std::string realParent = real == r.host ? r.parentHost : DirOf(real);
  if (g_rehearsal) {
    // The temporary would be created beside the target, the rename made
    // there; the store keeps the new version where the DOS path leads.
    if (::access(realParent.c_str(), W_OK | X_OK) != 0)
      Fail(Op::kCreate, targetDos_, errno, realParent, kNewVersion);
    targetHost_ = r.host;
    parentHost_ = r.parentHost;
    name_ = LastName(r.host);
    pending_ = rehearsal::Detached(NewEntry(r, targetDos_));
    pending_->replacement = true;
    auto impl = std::make_unique<FileImpl>(-1, targetDos_, parentHost_, recordSize, 0);
    impl->pathNote_ = kNewVersion;
    impl->Attach(pending_.get());
    file_ = File(std::move(impl));
    return;
  }
  targetHost_ = real;
  parentHost_ = realParent;
  name_ = LastName(real);
  // Everything the new file needs is allocated before it is created, so
  // that running out of memory leaves no temporary behind.
  auto impl = std::make_unique<FileImpl>(-1, targetDos_, parentHost_, recordSize, 0);
  impl->pathNote_ = kNewVersion;
  RemoveStaleTemporaries(parentHost_, name_);
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < kTempAttempts && fd < 0 && err == EEXIST; ++attempt) {
    const std::string tempName = "." + name_ + kTempMark + RandomTail();
    tempHost_ = JoinHost(parentHost_, tempName);
    fd = ::open(tempHost_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a file this run made is one for a signal to remove.
    if (fd < 0)
      err = errno;
    else
      slot_ = RegisterTemp(tempHost_);
  }
  if (fd < 0) {
    tempHost_.clear();
    Fail(Op::kCreate, targetDos_, err, parentHost_, kNewVersion);
  }
  impl->fd_ = fd;
  file_ = File(std::move(impl));
}

Replacement::~Replacement() {
  if (pending_) {
    // The open file writes into the pending version: it goes first.
    file_ = File();
    return;
  }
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
  // The new file takes the old one's owner, group and permission bits (the
  // owner first: a change of owner may clear set-id bits). An owner that
  // may not be given away leaves the new file the runner's, said once.
  struct stat st;
  mode_t mode = 0666 & ~CurrentUmask();
  const bool replacesOld = ::stat(targetHost_.c_str(), &st) == 0;
  if (replacesOld) {
    mode = st.st_mode & 07777;
    struct stat now;
    if (::fstat(f.fd_, &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(f.fd_, st.st_uid, st.st_gid) != 0) {
      const int e = errno;
      // The group alone may still be given (a group the runner is in).
      if (now.st_gid != st.st_gid && ::fchown(f.fd_, uid_t(-1), st.st_gid) == 0) now.st_gid = st.st_gid;
      SayOwnerNotKept(targetDos_, st, now, e);
    }
  }
  if (::fchmod(f.fd_, mode) != 0) f.Fail(Op::kClose, errno);
  file_.Close();
  if (Faulted()) fs::Fail(Op::kClose, targetDos_, EIO, parentHost_, kNewVersion);
  if (::rename(tempHost_.c_str(), targetHost_.c_str()) != 0)
    fs::Fail(Op::kClose, targetDos_, errno, parentHost_, kNewVersion);
  committed_ = true;
  if (replacesOld) NoteNameGone(st);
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

// ---- scratch file ------------------------------------------------------------

ScratchFile::ScratchFile() : spill_(std::make_unique<rehearsal::SpillFile>(kBufferSize)) {}
ScratchFile::~ScratchFile() = default;

bool ScratchFile::Append(std::string_view bytes) {
  if (failed_) return false;
  buffer_.append(bytes);
  std::size_t done = 0;
  int err = 0;
  for (; buffer_.size() - done >= kBufferSize; done += kBufferSize) {
    bool fresh = false;
    const std::int64_t slot = spill_->Take(&fresh, &err);
    if (slot < 0 || !spill_->Write(slot, 0, reinterpret_cast<const std::uint8_t*>(buffer_.data() + done),
                                   kBufferSize, &err)) {
      failed_ = true;
      buffer_.clear();
      return false;
    }
    pieces_.push_back(slot);
  }
  buffer_.erase(0, done);
  return true;
}

bool ScratchFile::Drain(const std::function<void(std::string_view)>& each) {
  bool whole = !failed_;
  if (whole) {
    std::vector<std::uint8_t> piece(kBufferSize);
    int err = 0;
    for (std::int64_t slot : pieces_) {
      if (!spill_->Read(slot, 0, piece.data(), piece.size(), &err)) {
        whole = false;
        break;
      }
      each(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
    }
    if (whole && !buffer_.empty()) each(buffer_);
  }
  spill_->Close();  // its bytes go with it; the next whole piece makes a new one
  pieces_.clear();
  buffer_.clear();
  failed_ = false;
  return whole;
}

}  // namespace wm::fs
