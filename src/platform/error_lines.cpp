#include "platform/error_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace wm {

void ErrorLines::OnNotice(const note::Notice& n) {
  std::string line = note::Line(n) + "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t w = ::write(fd_, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // nowhere to say it: the screen and the log still have it
    p += w;
    left -= std::size_t(w);
  }
}

bool SameTerminal(int a, int b) {
  if (!::isatty(a) || !::isatty(b)) return false;
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace wm
