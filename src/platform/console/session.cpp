#include "platform/console/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/error_lines.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/console/terminal_face.h"
#include "platform/console/transcript_face.h"

namespace wm {

namespace {

bool TerminalTooSmall(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return false;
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
  dos::RecheckListingsFromSignal();  // files may have changed during the stop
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

ConsoleSession::ConsoleSession(bool inputTerminal, int screenFd, bool ownFd, bool transcript)
    : keys_(STDIN_FILENO, inputTerminal), screenFd_(screenFd), ownFd_(ownFd) {
  keys_.SetOnWake(RefreshWhileWaiting);
  // Keys one at a time from a terminal, whatever the output is.
  if (inputTerminal) raw_ = std::make_unique<RawTerminalInput>(STDIN_FILENO);
  if (screenFd >= 0) screen_ = std::make_unique<TerminalFace>(con::ScreenModel(), screenFd);
  if (transcript) transcript_ = std::make_unique<TranscriptFace>(con::ScreenModel());
  InstallConsole(screen_ ? screen_.get() : transcript_.get(), &keys_);
  if (screen_ && transcript_) AddFace(transcript_.get());
  // Whole lines on a standard error that is not where the screen is drawn.
  if (screenFd < 0 || !SameTerminal(STDERR_FILENO, screenFd)) {
    errors_ = std::make_unique<ErrorLines>(STDERR_FILENO);
    note::Listen(errors_.get());
  }
}

std::unique_ptr<ConsoleSession> ConsoleSession::Open() {
  const bool inputTerminal = ::isatty(STDIN_FILENO);
  int screenFd = -1;
  bool ownFd = false;
  if (::isatty(STDOUT_FILENO)) {
    screenFd = STDOUT_FILENO;
  } else if (inputTerminal) {
    // Output to a pipe or a file while someone types: the screen goes to the
    // controlling terminal, so the questions stay in sight.
    screenFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    ownFd = screenFd >= 0;
  }
  if (screenFd >= 0 && TerminalTooSmall(screenFd)) {
    std::fprintf(stderr,
                 "wm2cv needs a terminal of at least 80 columns and 24 rows; "
                 "please enlarge the window and start it again.\n");
    if (ownFd) ::close(screenFd);
    return nullptr;
  }
  const bool transcript = screenFd != STDOUT_FILENO;
  return std::unique_ptr<ConsoleSession>(new ConsoleSession(inputTerminal, screenFd, ownFd, transcript));
}

ConsoleSession::~ConsoleSession() {
  if (screen_) screen_->Finish();
  if (transcript_) transcript_->Finish();
  InstallConsole(nullptr, nullptr);
  if (errors_) note::Unlisten(errors_.get());
  raw_.reset();
  screen_.reset();
  if (ownFd_) ::close(screenFd_);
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
  // A write past a file-size limit (ulimit -f) then fails with EFBIG and is
  // reported as any failed write, whichever thread makes it; set before any
  // worker exists, though a disposition is the whole process's anyway.
  signal(SIGXFSZ, SIG_IGN);
}

int ReportOutOfMemoryWithoutConsole() {
  const std::size_t length = sizeof kOutOfMemoryLine - 1;
  WriteWholeLine(STDOUT_FILENO, kOutOfMemoryLine, length);
  // The screen's terminal as Open() would choose it.
  int screenFd = -1;
  bool ownFd = false;
  if (::isatty(STDOUT_FILENO)) {
    screenFd = STDOUT_FILENO;
  } else if (::isatty(STDIN_FILENO)) {
    screenFd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    ownFd = screenFd >= 0;
    if (ownFd) WriteWholeLine(screenFd, kOutOfMemoryLine, length);
  }
  if (screenFd < 0 || !SameTerminal(STDERR_FILENO, screenFd))
    WriteWholeLine(STDERR_FILENO, kOutOfMemoryLine, length);
  if (ownFd) ::close(screenFd);
  return rte::kOutOfMemory;
}

}  // namespace wm
