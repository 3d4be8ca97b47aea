#include "platform/files/rehearsal_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace wm::fs::rehearsal {

namespace {

// An unlinked file in `dir`: O_TMPFILE where the file system has it, else
// a named one removed at once.
int OpenUnlinked(const std::string& dir, int* err) {
#ifdef O_TMPFILE
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    *err = errno;
    return -1;
  }
#endif
  std::string name = dir + (dir.back() == '/' ? "" : "/") + "wm2cv-rehearsal-XXXXXX";
  int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) {
    *err = errno;
    return -1;
  }
  ::unlink(name.c_str());
  return named;
}

}  // namespace

std::string SpillFile::Directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::int64_t SpillFile::Take(bool* fresh, int* err) {
  if (!free_.empty()) {
    const std::int64_t slot = free_.back();
    free_.pop_back();
    *fresh = false;
    return slot;
  }
  if (fd_ < 0) {
    fd_ = OpenUnlinked(Directory(), err);
    if (fd_ < 0) return -1;
  }
  // Room to give back every slot handed out, so that Give never allocates.
  const std::size_t made = std::size_t(made_) + 1;
  if (free_.capacity() < made) free_.reserve(std::max<std::size_t>(64, 2 * made));
  *fresh = true;
  return made_++;
}

void SpillFile::Give(std::int64_t slot) { free_.push_back(slot); }

bool SpillFile::Write(std::int64_t slot, std::size_t from, const std::uint8_t* p, std::size_t n,
                      int* err) {
  off_t at = off_t(slot) * off_t(piece_) + off_t(from);
  while (n > 0) {
    ssize_t w = ::pwrite(fd_, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *err = w < 0 ? errno : ENOSPC;
      return false;
    }
    p += w;
    n -= std::size_t(w);
    at += w;
  }
  return true;
}

bool SpillFile::Read(std::int64_t slot, std::size_t from, std::uint8_t* p, std::size_t n,
                     int* err) const {
  off_t at = off_t(slot) * off_t(piece_) + off_t(from);
  while (n > 0) {
    ssize_t r = ::pread(fd_, p, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *err = errno;
      return false;
    }
    // The file ends before the slot's last piece was written to its end.
    if (r == 0) {
      std::memset(p, 0, n);
      return true;
    }
    p += r;
    n -= std::size_t(r);
    at += r;
  }
  return true;
}

void SpillFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  made_ = 0;
  free_.clear();
  free_.shrink_to_fit();
}

}  // namespace wm::fs::rehearsal
