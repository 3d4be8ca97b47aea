#include "platform/session.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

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

void OnSignal(int sig) {
  fs::RemoveTemporaries();
  TerminalFace::RestoreFromSignal();
  RawTerminalInput::RestoreFromSignal();
  ::_exit(sig == SIGINT ? kExitInterrupted : 128 + sig);
}

}  // namespace

ConsoleSession::ConsoleSession(bool inputTerminal, bool outputTerminal)
    : keys_(STDIN_FILENO, inputTerminal) {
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
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace wm
