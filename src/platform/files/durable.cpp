#include "platform/files/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/outcome/failure.h"
#include "platform/files/file_system.h"

namespace wm::fs {

namespace {

struct Written {
  std::uint64_t device;
  std::string hostDir;
  std::string dosDir;  // for the report: the directory as the program named it
  int fd;              // -1 when it could not be opened then: opened at the sync
};

std::mutex g_mutex;
std::vector<Written> g_written;  // a few at most: one per file system
std::function<void(std::uint64_t, const std::string&)> g_observer;
int (*g_syncCall)(int) = nullptr;
std::atomic<bool> g_earlyWriteback{false};
std::atomic<bool> g_anyCreated{false};  // since the run's files began

int OpenDir(const std::string& host) { return ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The directory part of a DOS path, separator kept ("C:\CORVANTA\DATA\"),
// or "." for a bare name.
std::string DosDirOf(std::string_view dos) {
  const std::size_t cut = dos.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string(".") : std::string(dos.substr(0, cut + 1));
}

// Writes out the file system that holds `fd`: 0, or the errno.
int SyncOne(int fd) {
  if (g_syncCall) return g_syncCall(fd) == 0 ? 0 : errno;
#ifdef __linux__
  return ::syncfs(fd) == 0 ? 0 : errno;
#else
  // No call for one file system: the directory itself, then everything.
  if (::fsync(fd) != 0 && errno != EINVAL) return errno;
  ::sync();
  return 0;
#endif
}

// The runtime error number of a failed sync, by file.cpp's mapping: what
// did not reach the disk is a failed write (an I/O error or a full disk is
// 101); the directory's open, where it had to wait until now, fails as an
// open does.
int DosNumber(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return rte::kPathNotFound;
    case EMFILE:
    case ENFILE: return rte::kTooManyFiles;
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return rte::kDiskFull;
    case ENOMEM: return rte::kOutOfMemory;
    default: return rte::kAccessDenied;
  }
}

void CloseAll(std::vector<Written>& list) {
  for (Written& w : list)
    if (w.fd >= 0) ::close(w.fd);
  list.clear();
}

}  // namespace

void SetEarlyWriteback(bool on) { g_earlyWriteback.store(on); }
bool EarlyWriteback() { return g_earlyWriteback.load(std::memory_order_relaxed); }

void NoteWrittenFileSystem(std::uint64_t device, const std::string& hostDir, std::string_view dosPath) {
  g_anyCreated.store(true);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Written& w : g_written)
    if (w.device == device) return;
  g_written.push_back(Written{device, hostDir, DosDirOf(dosPath), OpenDir(hostDir)});
}

void SyncWrittenFileSystems() { InUse().SyncWritten(); }

bool AnyFileCreated() { return g_anyCreated.load(); }

void ForgetFilesCreated() { g_anyCreated.store(false); }

void WriteOutRecorded() {
  std::vector<Written> list;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    list.swap(g_written);
  }
  for (Written& w : list) {
    if (g_observer) g_observer(w.device, w.hostDir);
    int err = InUse().WriteOut(w.hostDir, &w.fd);
    if (err != 0) {
      const std::string dosDir = w.dosDir;
      CloseAll(list);
      const int n = DosNumber(err);
      RuntimeError(n, "sync", dosDir, n == rte::kOutOfMemory ? ReasonFor(n) : std::strerror(err));
    }
  }
  CloseAll(list);
}

int WriteOutFileSystem(const std::string& hostDir, int* dirFd) {
  if (*dirFd < 0) {
    *dirFd = OpenDir(hostDir);
    if (*dirFd < 0) return errno;
  }
  return SyncOne(*dirFd);
}

void ForgetWrittenFileSystems() {
  std::lock_guard<std::mutex> lock(g_mutex);
  CloseAll(g_written);
}

void SetSyncObserver(std::function<void(std::uint64_t, const std::string&)> observer) {
  g_observer = std::move(observer);
}

void SetSyncCall(int (*call)(int)) { g_syncCall = call; }

}  // namespace wm::fs
