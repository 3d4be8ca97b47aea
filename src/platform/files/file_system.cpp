/*
 * Directs a run's file operations to one file system and turns an errno into the runtime error
 * that ends the run. Use and SetWrapper keep g_inUse pointing at the outermost layer, which InUse
 * hands out. Fail gets its number from DosNumber, then reports through RuntimeError.
 */
#include "platform/files/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files/real_file_system.h"
#include "platform/outcome/failure.h"

namespace wm::fs {

namespace {

// Chosen on the main thread before any worker starts.
FileSystem* g_chosen = nullptr;
Wrapper* g_wrapper = nullptr;
// Null until the first Use or SetWrapper; InUse falls back to the real files until then.
FileSystem* g_inUse = nullptr;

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

FileSystem& Chosen() { return g_chosen ? *g_chosen : RealFiles(); }

}  // namespace

// The old file system gets Leave before g_chosen changes, and the new one gets Enter before the
// wrapper takes it in. The first call sends Leave to the real files.
void Use(FileSystem& chosen) {
  Chosen().Leave();
  g_chosen = &chosen;
  chosen.Enter();
  if (g_wrapper) g_wrapper->Wrap(chosen);
  g_inUse = g_wrapper ? static_cast<FileSystem*>(g_wrapper) : &chosen;
}

// Swaps only the outer layer: the chosen file system gets neither Leave nor Enter.
void SetWrapper(Wrapper* wrapper) {
  g_wrapper = wrapper;
  if (g_wrapper) g_wrapper->Wrap(Chosen());
  g_inUse = g_wrapper ? static_cast<FileSystem*>(g_wrapper) : &Chosen();
}

FileSystem& InUse() { return g_inUse ? *g_inUse : RealFiles(); }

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
    // An I/O error counts as a short read only while reading; in any other operation, a close or a
    // seek included, it becomes disk full.
    case EIO: return op == Op::kRead ? rte::kShortRead : rte::kDiskFull;
    case ENOMEM: return rte::kOutOfMemory;
    default: return rte::kAccessDenied;
  }
}

void Fail(Op op, const std::string& dosPath, int err, const std::string& parentHost,
          std::string_view pathNote) {
  int n = DosNumber(err, op, parentHost);
  std::string reason = n == rte::kOutOfMemory ? ReasonFor(n) : std::string(std::strerror(err));
  RuntimeError(n, OpName(op), dosPath, reason, pathNote);
}

// A short read sets no errno, so the reason comes from the error number.
void FailShortRead(const std::string& dosPath) {
  RuntimeError(rte::kShortRead, "read", dosPath, ReasonFor(rte::kShortRead));
}

}  // namespace wm::fs
