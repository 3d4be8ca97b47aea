// A signal sent to a running converter at a point of its run the test
// chooses, however the machine schedules the test: the process is stopped
// first, the point checked while every thread stands still, the signal sent
// and the process let go on, so it meets the signal there.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <sys/types.h>

namespace wmtest {

// True when the process has a file open whose path ends in `suffix` (a piped
// run's transcript comes in blocks, so the files tell how far it is).
bool HasOpen(pid_t pid, const std::string& suffix);

// The processor time the process has used so far, all its threads, in clock
// ticks; -1 once it is gone.
long CpuTicks(pid_t pid);

// Stops `pid` (its own child), and when `stillThere` says the run is still
// where the signal is meant for, sends `sig` before it goes on. True when
// sent; false when the run had got past (or ended) before it could be held.
bool SendWhileHeld(pid_t pid, int sig, const std::function<bool(pid_t)>& stillThere);

// A whileRunning for RunProcess: once the process has `file` open and has
// worked some 50 ms of processor time since it was first seen so, `sig` is
// sent while the process is held with the file still open. Landed() says
// whether it was; a run that got past the file before it was held is one
// for the test to run again.
class SignalInsideOpenFile {
 public:
  SignalInsideOpenFile(std::string file, int sig) : file_(std::move(file)), sig_(sig) {}
  // For RunProcess: true once done (sent, or too late to send).
  bool operator()(pid_t pid);
  bool Landed() const { return landed_; }
  bool Done() const { return done_; }

 private:
  std::string file_;
  int sig_;
  long ticksAtOpen_ = -1;
  bool done_ = false;
  bool landed_ = false;
};

}  // namespace wmtest
