#include "platform/files/host_paths.h"

#include <unistd.h>

namespace wm::fs {

std::string LastName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }

std::string DirOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir + (dir.back() == '/' ? "" : "/") + name;
}

// A replacement takes the place of the file the links lead to, in its
// directory, and leaves the links as they are.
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

}  // namespace wm::fs
