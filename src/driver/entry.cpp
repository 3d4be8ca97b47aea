// The program's entry: the options, the console, the run, its exit code.
#include <unistd.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/program.h"
#include "platform/console/session.h"
#include "platform/run/console_hooks.h"
#include "platform/run/error_lines.h"
#include "platform/run/exit.h"
#include "platform/run/open_files.h"
#include "platform/run/signals.h"

int main(int argc, char** argv) {
  std::optional<wm::ErrorLinesBesideScreen> errors;
  std::unique_ptr<wm::ConsoleSession> console;
  wm::Run run;  // the one run of this process
  try {
    int early = wm::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), run.options);
    if (early >= 0) return early;
    // Before anything is shown or written: a script that gives some answers
    // as options gives them all.
    early = wm::CheckAnswersGiven(run.options, ::isatty(STDIN_FILENO));
    if (early >= 0) return early;
    // Room for the files the workers hold, as far as the hard limit goes.
    wm::RaiseOpenFilesLimit();
    // The signals first: a Ctrl-C as soon as the terminal is raw restores it.
    wm::InstallExitSignals();
    wm::InstallConsoleHooks();
    // Notices as lines on the standard error too, unless that is where the
    // screen is drawn.
    console = wm::ConsoleSession::Open([&](int screenFd) { errors.emplace(screenFd); });
  } catch (const std::bad_alloc&) {
    // Out of memory before the console is there: the line goes straight out.
    return wm::ReportOutOfMemoryWithoutConsole();
  }
  if (!console) return wm::kExitStopped;
  int code = wm::RunGuarded(run);
  console.reset();
  errors.reset();
  return code;
}
