#include "support/held_signal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/fixture.h"

namespace wmtest {

bool HasOpen(pid_t pid, const std::string& suffix) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : ListDir(fds)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
    const std::string t(target, n > 0 ? std::size_t(n) : 0);
    if (t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

long CpuTicks(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return -1;
  // From the state on: utime and stime are the 14th and 15th fields.
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return ticks;
}

bool SendWhileHeld(pid_t pid, int sig, const std::function<bool(pid_t)>& stillThere) {
  if (kill(pid, SIGSTOP) != 0) return false;
  // Reported stopped once every thread is: nothing moves until SIGCONT.
  int status = 0;
  if (waitpid(pid, &status, WUNTRACED) != pid) return false;
  if (!WIFSTOPPED(status)) return false;  // it ended first (and is reaped: the run is lost)
  const bool there = stillThere(pid);
  if (there) kill(pid, sig);
  // A signal sent to a stopped process waits; the continue delivers it
  // before the process's own handler of the continue (lower numbers go
  // first), and before the process runs on.
  kill(pid, SIGCONT);
  return there;
}

bool SignalInsideOpenFile::operator()(pid_t pid) {
  if (done_) return true;
  if (!HasOpen(pid, file_)) return false;
  const long ticks = CpuTicks(pid);
  if (ticksAtOpen_ < 0) ticksAtOpen_ = ticks;
  if (ticks < ticksAtOpen_ + 5) return false;
  landed_ = SendWhileHeld(pid, sig_, [this](pid_t p) { return HasOpen(p, file_); });
  done_ = true;
  return true;
}

}  // namespace wmtest
