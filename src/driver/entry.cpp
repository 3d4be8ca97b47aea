// The program's entry: the options, the console, the run, its exit code.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/program.h"
#include "platform/run/exit.h"
#include "platform/console/session.h"

int main(int argc, char** argv) {
  std::unique_ptr<wm::ConsoleSession> console;
  wm::Run run;  // the one run of this process
  try {
    int early = wm::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), run.options);
    if (early >= 0) return early;
    // The signals first: a Ctrl-C as soon as the terminal is raw restores it.
    wm::InstallExitSignals();
    console = wm::ConsoleSession::Open();
  } catch (const std::bad_alloc&) {
    // Out of memory before the console is there: the line goes straight out.
    return wm::ReportOutOfMemoryWithoutConsole();
  }
  if (!console) return wm::kExitStopped;
  int code = wm::RunGuarded(run);
  console.reset();
  return code;
}
