// The real program as a separate process: keys through a pipe, the
// transcript from its standard output, in a directory of the test's choice,
// optionally behind a command that prepares the ground (a private mount, a
// dropped privilege).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wmtest {

struct ProcessResult {
  int exitCode = -1;   // the exit status, or -1 after a signal or a hang
  int signal = 0;      // the signal that ended it, if any
  bool hung = false;   // killed after the time limit
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `argv` (looked up in PATH) in `cwd`, feeds it `keys` and closes its
// input. `whileRunning`, when given, is called with the process id and the
// output so far each time output arrives; it returns true once it has done
// its work.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& keys, int timeoutSeconds = 120,
                         const std::function<bool(pid_t, const std::string&)>& whileRunning = {});

// The converter itself, with `wrapper` in front of it (for example
// {"unshare", "-m", "sh", "-c", script}); the binary's path is the wrapper's
// last argument.
ProcessResult RunConverter(const std::string& cwd, const std::string& keys,
                           const std::vector<std::string>& wrapper = {});

// What this machine lets a test do.
bool CanUsePrivateMounts();        // unshare -m with mount (root with CAP_SYS_ADMIN)
// The wrapper that runs a command with file permissions in force (a root
// without its override of them), or empty when none is needed or possible;
// `possible` tells which.
std::vector<std::string> PermissionsInForce(bool* possible);

// Quotes a string for sh.
std::string ShellQuote(const std::string& s);

// A piped transcript with the rows that a line of 80 columns or more ran
// over joined up again.
std::string Unwrapped(const std::string& out);

}  // namespace wmtest
