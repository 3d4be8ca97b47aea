#include "platform/session.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/terminal_face.h"
#include "platform/transcript_face.h"

namespace wm {

namespace {

bool TerminalTooSmall() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  return ws.ws_col < 80 || ws.ws_row < 24;
}

// The one line a stop by signal leaves, from static storage.
const char* StopLine(int sig) {
  switch (sig) {
    case SIGTERM: return "Conversion stopped by signal SIGTERM.\n";
    case SIGHUP: return "Conversion stopped by signal SIGHUP.\n";
    case SIGQUIT: return "Conversion stopped by signal SIGQUIT.\n";
    default: return nullptr;
  }
}

// Ctrl-C, Ctrl-\, a termination or a hang-up ends the run at once.
void OnSignal(int sig) {
  fs::RemoveTemporaries();
  TerminalFace::RestoreFromSignal();
  RawTerminalInput::RestoreFromSignal();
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
// comes back here.
void OnSuspend(int) {
  int saved = errno;
  TerminalFace::RestoreFromSignal();
  RawTerminalInput::SuspendFromSignal();
  Handle(SIGTSTP, SIG_DFL, 0);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  errno = saved;
}

// After a stop, or with a window of another size: raw keys again (in the
// foreground), and the whole screen drawn anew at the next refresh, which a
// waiting key read makes at once.
void OnContinue(int) {
  int saved = errno;
  RawTerminalInput::ResumeFromSignal();
  TerminalFace::RedrawFromSignal();
  WakeKeyReaderFromSignal();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  TerminalFace::RedrawFromSignal();
  WakeKeyReaderFromSignal();
  errno = saved;
}

void RefreshWhileWaiting() { con::Flush(); }

}  // namespace

ConsoleSession::ConsoleSession(bool inputTerminal, bool outputTerminal)
    : keys_(STDIN_FILENO, inputTerminal) {
  keys_.SetOnWake(RefreshWhileWaiting);
  // Keys one at a time from a terminal, whatever the output is.
  if (inputTerminal) raw_ = std::make_unique<RawTerminalInput>(STDIN_FILENO);
  if (outputTerminal)
    face_ = std::make_unique<TerminalFace>(con::ScreenModel(), STDOUT_FILENO);
  else
    face_ = std::make_unique<TranscriptFace>(con::ScreenModel());
  InstallConsole(face_.get(), &keys_);
}

std::unique_ptr<ConsoleSession> ConsoleSession::Open() {
  bool outputTerminal = ::isatty(STDOUT_FILENO);
  if (outputTerminal && TerminalTooSmall()) {
    std::fprintf(stderr,
                 "wm2cv needs a terminal of at least 80 columns and 24 rows; "
                 "please enlarge the window and start it again.\n");
    return nullptr;
  }
  return std::unique_ptr<ConsoleSession>(new ConsoleSession(::isatty(STDIN_FILENO), outputTerminal));
}

ConsoleSession::~ConsoleSession() {
  face_->Finish();
  InstallConsole(nullptr, nullptr);
  raw_.reset();
}

void InstallExitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace wm
