#include "platform/run/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/idle_time.h"
#include "platform/console/log_face.h"
#include "platform/console/session.h"
#include "platform/console/transcript_face.h"
#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/run/error_lines.h"
#include "platform/run/exit.h"

namespace wm {

// A handler can be given nothing: all it reaches (the temporaries to
// remove, the terminal's saved modes, the listings' flag) is kept
// process-wide by the wing it belongs to, and each call here is safe in a
// handler.

namespace {

// The one line a stop by signal leaves, from static storage.
const char* StopLine(int sig) {
  switch (sig) {
    case SIGTERM: return "Conversion stopped by signal SIGTERM.\n";
    case SIGHUP: return "Conversion stopped by signal SIGHUP.\n";
    case SIGQUIT: return "Conversion stopped by signal SIGQUIT.\n";
    default: return nullptr;
  }
}

// The log's last line for a run a signal ends, from static storage.
const char* EndedLine(int sig) {
  switch (sig) {
    case SIGINT: return "=== ended: interrupted by SIGINT, exit 130\n";
    case SIGTERM: return "=== ended: stopped by SIGTERM, exit 143\n";
    case SIGHUP: return "=== ended: stopped by SIGHUP, exit 129\n";
    case SIGQUIT: return "=== ended: stopped by SIGQUIT, exit 131\n";
    default: return nullptr;
  }
}

// Ctrl-C, Ctrl-\, a termination or a hang-up ends the run at once.
void OnSignal(int sig) {
  // At the pager the run is over but for the rest of its report: Ctrl-C
  // leaves the pager, and the run ends with its own exit code.
  if (sig == SIGINT) {
    int saved = errno;
    const bool atPager = con::InterruptPagerFromSignal();
    errno = saved;
    if (atPager) return;
  }
  if (const char* line = EndedLine(sig)) LogFace::EndFromSignal(line, std::strlen(line));
  TranscriptFace::FlushFromSignal();
  ErrorLines::FlushFromSignal();
  fs::RemoveTemporaries();
  ConsoleSession::RestoreFromSignal();
  if (const char* line = StopLine(sig)) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line, std::strlen(line));
  }
  ::_exit(sig == SIGINT ? kExitInterrupted : 128 + sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the terminal as it was found, then the stop itself; the continue
// comes back here. The time stopped is not the run's.
void OnSuspend(int) {
  int saved = errno;
  ConsoleSession::SuspendFromSignal();
  Handle(SIGTSTP, SIG_DFL, 0);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  const std::int64_t stopped = idle::NowFromSignal();
  ::raise(SIGTSTP);
  idle::StoppedFromSignal(stopped, idle::NowFromSignal());
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  errno = saved;
}

// After a stop: the files may have changed meanwhile, and the terminal
// shows what the stop left there.
void OnContinue(int) {
  int saved = errno;
  dos::RecheckListingsFromSignal();
  ConsoleSession::ContinueFromSignal();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  ConsoleSession::ResizedFromSignal();
  errno = saved;
}

}  // namespace

void InstallExitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit (ulimit -f) then fails with EFBIG and is
  // reported as any failed write, whichever thread makes it; set before any
  // worker exists, though a disposition is the whole process's anyway.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace wm
