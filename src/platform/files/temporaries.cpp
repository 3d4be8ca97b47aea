#include "platform/files/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/host_paths.h"

namespace wm::fs {

namespace {

// Temporaries are named ".NAME.wm2cv-" and a random tail, beside NAME: the
// prefix tells a leftover of a killed run from anything else.
constexpr const char* kTempMark = ".wm2cv-";

// Room for every replacement the conductor may have in flight at once.
constexpr int kMaxTemps = 64;
constexpr int kTempPathMax = 4096;
char g_temps[kMaxTemps][kTempPathMax];
std::atomic<bool> g_tempUsed[kMaxTemps];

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

}  // namespace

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

std::string TemporaryName(const std::string& name) { return "." + name + kTempMark + RandomTail(); }

void SetTemporaryTails(std::vector<std::string> tails) { g_givenTails = std::move(tails); }

void RemoveTemporaries() {
  for (int i = 0; i < kMaxTemps; ++i)
    if (g_tempUsed[i].load()) ::unlink(g_temps[i]);
}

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

}  // namespace wm::fs
