// The program's entry: options, the console's two faces, signals, the run.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/face.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/terminal_face.h"
#include "platform/transcript_face.h"

namespace {

void OnSignal(int sig) {
  wm::fs::RemoveTemporaries();
  wm::TerminalFace::RestoreFromSignal();
  _exit(sig == SIGINT ? wm::kExitInterrupted : 128 + sig);
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool TerminalTooSmall() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  return ws.ws_col < 80 || ws.ws_row < 24;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int early = wm::ApplyOptions(args);
  if (early >= 0) return early;

  bool outTerminal = isatty(STDOUT_FILENO);
  bool inTerminal = isatty(STDIN_FILENO);
  if (outTerminal && TerminalTooSmall()) {
    std::fprintf(stderr,
                 "wm2cv needs a terminal of at least 80 columns and 24 rows; "
                 "please enlarge the window and start it again.\n");
    return wm::kExitStopped;
  }

  InstallSignals();
  wm::FdKeySource keys(STDIN_FILENO, inTerminal);
  std::unique_ptr<wm::Face> face;
  if (outTerminal)
    face = std::make_unique<wm::TerminalFace>(wm::con::ScreenModel(), STDOUT_FILENO,
                                              inTerminal ? STDIN_FILENO : -1);
  else
    face = std::make_unique<wm::TranscriptFace>(wm::con::ScreenModel());
  wm::InstallConsole(face.get(), &keys);

  int code = wm::RunGuarded();
  face->Finish();
  wm::InstallConsole(nullptr, nullptr);
  return code;
}
