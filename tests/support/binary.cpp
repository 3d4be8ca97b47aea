/*
 * Starts a child process with its three standard streams on pipes, writes the keys, then collects
 * both outputs until they close or the time runs out, and reaps the child. The converter runs and
 * the checks of what the machine allows all go through that one path. Each check runs its probe at
 * most once per test process and keeps the answer.
 */
#include "support/binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/fixture.h"

extern char** environ;

namespace wmtest {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& keys, int timeoutSeconds,
                         const std::function<bool(pid_t, const std::string&)>& whileRunning) {
  ProcessResult res;
  int in[2], out[2], err[2];
  // Close-on-exec leaves the child only the dup2 copies. If it inherited the write end of its own
  // input, it would never see the end of the keys.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return res;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must let go of the child's ends: while it held out[1] or err[1], the reads below
  // would never report end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    res.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return res;
  }
  // A child that exits without reading its keys would otherwise kill the test process on the
  // write. The setting lasts for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  // The keys are few: they fit into the pipe at once.
  if (!keys.empty() && write(in[1], keys.data(), keys.size()) < 0) {}
  close(in[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool done = !whileRunning;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0) {
      res.hung = true;
      kill(pid, SIGKILL);
      break;
    }
    // While the callback still has work, poll wakes at least every 50 ms, so it is asked again
    // even when no output comes.
    if (poll(fds, 2, done ? left : std::min(left, 50)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // End of file or an error retires the stream. poll skips an entry whose fd is -1, and the
      // loop ends when both are retired.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? res.out : res.err).append(buf, std::size_t(n));
      }
    }
    if (!done) done = whileRunning(pid, res.out);
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run killed at the deadline keeps exitCode -1.
  if (WIFEXITED(status) && !res.hung) res.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) res.signal = WTERMSIG(status);
  return res;
}

ProcessResult RunConverter(const std::string& cwd, const std::string& keys,
                           const std::vector<std::string>& wrapper) {
  // Behind "sh -c script" the path added last becomes $0 inside the script.
  std::vector<std::string> argv = wrapper;
  argv.push_back(WM2CV_BINARY);
  return RunProcess(argv, cwd, keys);
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool CanUsePrivateMounts() {
  // The mount is made in the child's own namespace and goes when the child ends.
  static const bool can = [] {
    TempDir d;
    ProcessResult r = RunProcess(
        {"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=8k tmpfs " + ShellQuote(d.path())},
        "/", "", 20);
    return r.exitCode == 0;
  }();
  return can;
}

std::vector<std::string> PermissionsInForce(bool* possible) {
  *possible = true;
  if (geteuid() != 0) return {};
  static const bool can = [] {
    TempDir d;
    MakeDirs(d / "closed");
    chmod((d / "closed").c_str(), 0);
    ProcessResult r = RunProcess({"setpriv", "--bounding-set=-dac_override,-dac_read_search", "ls",
                                  d / "closed"},
                                 "/", "", 20);
    // ls must have started and been refused: -1 means no normal exit, 127 that the command could
    // not be run.
    return r.exitCode > 0 && r.exitCode != 127 && r.signal == 0;
  }();
  *possible = can;
  if (!can) return {};
  return {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
}

std::string Unwrapped(const std::string& out) {
  std::string text;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    text.append(out, start, end - start);
    // A row of exactly 80 bytes is taken as full and loses its line end, so a 100-byte line stored
    // as rows of 80 and 20 comes back whole.
    if (end - start != 80 && end < out.size()) text += '\n';
    start = end + 1;
  }
  return text;
}

}  // namespace wmtest
