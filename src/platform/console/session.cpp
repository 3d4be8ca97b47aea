#include "platform/console/session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/terminal_face.h"
#include "platform/console/transcript_face.h"

namespace wm {

namespace {

bool TerminalTooSmall(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return false;
  return ws.ws_col < 80 || ws.ws_row < 24;
}

void RefreshWhileWaiting() { con::Flush(); }

// A terminal that takes no escape sequences (TERM=dumb, or no TERM at all)
// is given the plain transcript.
bool PlainTerminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

}  // namespace

ConsoleSession::ConsoleSession(bool inputTerminal, int screenFd, bool ownFd, bool transcript,
                               const std::function<void(int screenFd)>& opened)
    : keys_(STDIN_FILENO, inputTerminal), screenFd_(screenFd), ownFd_(ownFd) {
  keys_.SetOnWake(RefreshWhileWaiting);
  // Keys one at a time from a terminal, whatever the output is.
  if (inputTerminal) raw_ = std::make_unique<RawTerminalInput>(STDIN_FILENO);
  if (screenFd >= 0 && PlainTerminal())
    screen_ = TranscriptFace::OnPlainTerminal(con::ScreenModel(), screenFd);
  else if (screenFd >= 0)
    screen_ = std::make_unique<TerminalFace>(con::ScreenModel(), screenFd);
  if (transcript) transcript_ = std::make_unique<TranscriptFace>(con::ScreenModel());
  InstallConsole(screen_ ? screen_.get() : transcript_.get(), &keys_);
  if (screen_ && transcript_) AddFace(transcript_.get());
  if (opened) opened(screenFd);
}

std::unique_ptr<ConsoleSession> ConsoleSession::Open(const std::function<void(int screenFd)>& opened) {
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
  // Plain text runs on at any width: only a drawn screen needs 80 x 24.
  if (screenFd >= 0 && !PlainTerminal() && TerminalTooSmall(screenFd)) {
    std::fprintf(stderr,
                 "wm2cv needs a terminal of at least 80 columns and 24 rows; "
                 "please enlarge the window and start it again.\n");
    if (ownFd) ::close(screenFd);
    return nullptr;
  }
  const bool transcript = screenFd != STDOUT_FILENO;
  return std::unique_ptr<ConsoleSession>(
      new ConsoleSession(inputTerminal, screenFd, ownFd, transcript, opened));
}

ConsoleSession::~ConsoleSession() {
  if (screen_) screen_->Finish();
  if (transcript_) transcript_->Finish();
  InstallConsole(nullptr, nullptr);
  raw_.reset();
  screen_.reset();
  if (ownFd_) ::close(screenFd_);
}

void ConsoleSession::RestoreFromSignal() {
  TerminalFace::RestoreFromSignal();
  RawTerminalInput::RestoreFromSignal();
}

void ConsoleSession::SuspendFromSignal() {
  TerminalFace::RestoreFromSignal();
  RawTerminalInput::SuspendFromSignal();
}

void ConsoleSession::ContinueFromSignal() {
  RawTerminalInput::ResumeFromSignal();
  TerminalFace::RedrawFromSignal();
  WakeKeyReaderFromSignal();
}

void ConsoleSession::ResizedFromSignal() {
  TerminalFace::RedrawFromSignal();
  WakeKeyReaderFromSignal();
}

}  // namespace wm
