#include "platform/files/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/buffered_file.h"
#include "platform/files/durable.h"
#include "platform/files/file_notices.h"
#include "platform/files/files_read.h"
#include "platform/files/host_paths.h"
#include "platform/files/temporaries.h"
#include "platform/outcome/failure.h"

namespace wm::fs {

namespace {

// ---- the open file ---------------------------------------------------------

class HostFile : public BufferedFile {
 public:
  HostFile(int fd, std::string dos, std::string parentHost, std::size_t rec, std::int64_t size)
      : BufferedFile(std::move(dos), std::move(parentHost), rec, size), fd_(fd) {}
  // A file left open by a runtime error elsewhere keeps what was written to
  // it: the buffered bytes go out, quietly, since the run is ending anyway.
  ~HostFile() override {
    if (fd_ < 0) return;
    const std::uint8_t* p = Waiting();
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

  void Release() override {
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) return;
#ifdef __linux__
    // Its way to the disk begins now; the final sync waits for what is left.
    if (writtenByRun_ && writtenEnd_ > writtenLow_ && EarlyWriteback())
      ::sync_file_range(fd, writtenLow_, writtenEnd_ - writtenLow_, SYNC_FILE_RANGE_WRITE);
#endif
    if (::close(fd) != 0 && errno != EINTR) Fail(Op::kClose, errno);
  }

  std::unique_ptr<OpenFile> Twin() const override {
    auto twin = std::unique_ptr<HostFile>(new HostFile(*this, 0));
    twin->fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (twin->fd_ < 0) twin->Fail(Op::kOpen, errno);
    twin->writtenByRun_ = writtenByRun_;
    return twin;
  }

  int fd_;
  bool writtenByRun_ = false;  // created by this run, or a twin of such a file

 protected:
  std::size_t ReadAt(std::uint8_t* p, std::size_t n, std::int64_t at) override {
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

  void WriteAt(const std::uint8_t* p, std::size_t n, std::int64_t at) override {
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

  void Truncate(std::int64_t bytes) override {
    if (fd_ < 0) return;
    while (::ftruncate(fd_, bytes) != 0 && errno == EINTR) {
    }
  }

 private:
  HostFile(const HostFile& of, int tag) : BufferedFile(of, tag), fd_(-1) {}
};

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

constexpr int kTempAttempts = 32;

mode_t CurrentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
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
  if (!RealFiles().TakeOwnerNotice()) return;
  note::Notice n;
  n.kind = note::Kind::kWarning;
  n.text = dos + " could not keep its owner " + OwnerName(old.st_uid, old.st_gid) + " (" +
           std::strerror(err) + "): it now belongs to " + OwnerName(now.st_uid, now.st_gid) + ".";
  n.dosPath = dos;
  n.advice = "Give the file back to its owner (chown), or run the conversion as a user allowed to.";
  Say(std::move(n));
}

// ---- replacing a file in one step -----------------------------------------

class HostReplacing : public Replacing {
 public:
  HostReplacing(const std::string& targetDosPath, std::size_t recordSize) : targetDos_(targetDosPath) {
    const ReplaceTarget t = ResolveReplacement(targetDos_);
    targetHost_ = t.real;
    parentHost_ = t.realParent;
    name_ = LastName(t.real);
    // Everything the new file needs is allocated before it is created, so
    // that running out of memory leaves no temporary behind.
    auto impl = std::make_unique<HostFile>(-1, targetDos_, parentHost_, recordSize, 0);
    impl->SetPathNote(kNewVersion);
    RemoveStaleTemporaries(parentHost_, name_);
    int fd = -1;
    int err = EEXIST;
    for (int attempt = 0; attempt < kTempAttempts && fd < 0 && err == EEXIST; ++attempt) {
      const std::string tempName = TemporaryName(name_);
      tempHost_ = JoinHost(parentHost_, tempName);
      // Only a file this run made is one for a signal to remove; none may
      // come between its create and its entry in the table.
      sigset_t all, before;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &before);
      fd = ::open(tempHost_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0)
        err = errno;
      else
        slot_ = RegisterTemp(tempHost_);
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (fd < 0) {
      tempHost_.clear();
      Fail(Op::kCreate, targetDos_, err, parentHost_, kNewVersion);
    }
    impl->fd_ = fd;
    own_ = impl.get();
    file_ = std::move(impl);
  }

  // The file goes first (its buffered bytes into the temporary), then the
  // temporary.
  ~HostReplacing() override {
    file_.reset();
    if (!committed_) ::unlink(tempHost_.c_str());
    UnregisterTemp(slot_);
  }

  std::unique_ptr<OpenFile> TakeFile() override { return std::move(file_); }

  void Flush() override {
    HostFile& f = *own_;
    f.FlushWrites();
    if (::fsync(f.fd_) != 0) f.Fail(Op::kWrite, errno);
    flushed_ = true;
  }

  void Commit(File& target) override {
    HostFile& f = *own_;
    if (!flushed_) Flush();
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
    target.Close();  // the file is gone with it
    own_ = nullptr;
    if (int e = InUse().Rename(tempHost_, targetHost_)) fs::Fail(Op::kClose, targetDos_, e, parentHost_, kNewVersion);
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

 private:
  std::string targetDos_;
  std::string targetHost_;
  std::string tempHost_;
  std::string parentHost_;
  std::string name_;
  bool committed_ = false;
  bool flushed_ = false;  // on disk already (Flush)
  int slot_ = -1;  // its place in the list of temporaries to remove
  std::unique_ptr<HostFile> file_;
  HostFile* own_ = nullptr;  // the file taken, until it is closed
};

}  // namespace

RealFileSystem& RealFiles() {
  static RealFileSystem real;
  return real;
}

dos::Resolved ResolveCreate(const std::string& dos) {
  dos::Resolved r = dos::ResolveForCreate(dos);
  if (r.error) RuntimeError(r.error, "create", dos, std::strerror(r.reason));
  return r;
}

ReplaceTarget ResolveReplacement(const std::string& targetDos_) {
  ReplaceTarget t;
  dos::Resolved& r = t.r;
  r = dos::ResolveForCreate(targetDos_);
  if (r.error) RuntimeError(r.error, "create", targetDos_, std::strerror(r.reason));
  // A target behind a symbolic link: the file it points to is replaced, in
  // that file's directory, the link left in place.
  const std::string real = FollowLinks(r.host);
  if (real.empty()) Fail(Op::kCreate, targetDos_, ELOOP, r.parentHost);
  const std::string realParent = real == r.host ? r.parentHost : DirOf(real);
  t.real = real;
  t.realParent = realParent;
  return t;
}

std::unique_ptr<OpenFile> RealFileSystem::TryOpen(const std::string& dos, std::size_t recordSize,
                                                  File::OpenFailure* why) {
  return TryOpenResolved(dos::Resolve(dos), dos, recordSize, why);
}

std::unique_ptr<OpenFile> RealFileSystem::TryOpenResolved(const dos::Resolved& r, const std::string& dos,
                                                          std::size_t recordSize, File::OpenFailure* why) {
  auto failed = [&](int dosError, int sysError) {
    *why = File::OpenFailure{dosError, sysError};
    return nullptr;
  };
  // Running out of descriptors or memory is the run's failure, not a file
  // that cannot be opened: it ends the run as an unprobed open would.
  if (r.error && dos::ShortOfResources(r.reason)) RuntimeError(r.error, "open", dos, std::strerror(r.reason));
  if (r.error) return failed(r.error, r.reason);
  struct stat st;
  int e = 0;
  bool notRegular = false;
  int fd = OpenRegular(r.host, &st, &e, &notRegular);
  if (fd < 0 && dos::ShortOfResources(e)) Fail(Op::kOpen, dos, e, r.parentHost);
  if (fd < 0) {
    failed(DosNumber(e, Op::kOpen, r.parentHost), e);
    why->notRegular = notRegular;
    return nullptr;
  }
  NoteRead(st);
  return std::make_unique<HostFile>(fd, dos, r.parentHost, recordSize, st.st_size);
}

std::unique_ptr<OpenFile> RealFileSystem::Open(const std::string& dos, std::size_t recordSize) {
  return OpenResolved(dos::Resolve(dos), dos, recordSize);
}

std::unique_ptr<OpenFile> RealFileSystem::OpenResolved(const dos::Resolved& r, const std::string& dos,
                                                       std::size_t recordSize) {
  if (r.error) RuntimeError(r.error, "open", dos, std::strerror(r.reason));
  struct stat st;
  int e = 0;
  bool notRegular = false;
  int fd = OpenRegular(r.host, &st, &e, &notRegular);
  if (fd < 0 && notRegular) RuntimeError(rte::kAccessDenied, "open", dos, kNotRegular);
  if (fd < 0) Fail(Op::kOpen, dos, e, r.parentHost);
  NoteRead(st);
  return std::make_unique<HostFile>(fd, dos, r.parentHost, recordSize, st.st_size);
}

std::unique_ptr<OpenFile> RealFileSystem::Create(const std::string& dos, std::size_t recordSize) {
  return CreateResolved(ResolveCreate(dos), dos, recordSize, true);
}

std::shared_ptr<const dos::Resolved> RealFileSystem::Plan(const std::string& dos, bool forCreate) {
  auto r = std::make_shared<dos::Resolved>(forCreate ? dos::ResolveForCreate(dos) : dos::Resolve(dos));
  // The name is there for the lookups from now, as after the create (a
  // create that fails ends the run, and the lookups are forgotten then).
  if (forCreate && r->error == 0 && !r->exists) {
    std::size_t slash = r->host.find_last_of('/');
    dos::NoteCreated(r->parentHost, r->host.substr(slash + 1));
  }
  return r;
}

std::unique_ptr<OpenFile> RealFileSystem::CreatePlanned(const dos::Resolved& r, const std::string& dos,
                                                        std::size_t recordSize) {
  if (r.error) RuntimeError(r.error, "create", dos, std::strerror(r.reason));
  return CreateResolved(r, dos, recordSize, false);
}

std::unique_ptr<OpenFile> RealFileSystem::CreateResolved(const dos::Resolved& r, const std::string& dos,
                                                         std::size_t recordSize, bool noteName) {
  const bool rewritesSource = TruncatesRead(r);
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
  // Until the file is in its handle, which tells a discard what to undo,
  // memory running out takes the create back here: nothing else could.
  // Nothing after the handle is made can fail, so the descriptor has one
  // owner at a time. The lookups are the conductor's: a planned create
  // (on another thread) leaves them to the failure's show, which forgets
  // the names noted ahead.
  try {
    if (rewritesSource) RaiseRewritten(r, dos);
    if (noteName && !r.exists) {
      std::size_t slash = r.host.find_last_of('/');
      dos::NoteCreated(r.parentHost, r.host.substr(slash + 1));
    }
    NoteWrittenFileSystem(std::uint64_t(st.st_dev), r.parentHost, dos);
    File::Created made{r.host, !r.exists, FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}};
    auto impl = std::make_unique<HostFile>(fd, dos, r.parentHost, recordSize, 0);
    impl->SetCreated(std::move(made));
    impl->writtenByRun_ = true;
    return impl;
  } catch (...) {
    ::close(fd);
    if (!r.exists && ::unlink(r.host.c_str()) == 0 && noteName) dos::ForgetCache();
    throw;
  }
}

std::unique_ptr<Replacing> RealFileSystem::Replace(const std::string& targetDosPath, std::size_t recordSize) {
  return std::make_unique<HostReplacing>(targetDosPath, recordSize);
}

void RealFileSystem::UndoCreate(const File::Created& c) {
  if (c.host.empty()) return;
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

void RealFileSystem::SyncWritten() { WriteOutRecorded(); }

int RealFileSystem::WriteOut(const std::string& hostDir, int* dirFd) { return WriteOutFileSystem(hostDir, dirFd); }

int RealFileSystem::Rename(const std::string& fromHost, const std::string& toHost) {
  return ::rename(fromHost.c_str(), toHost.c_str()) == 0 ? 0 : errno;
}

}  // namespace wm::fs
