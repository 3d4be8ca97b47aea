// The program's entry: the options, the console, the run, its exit code.
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/exit.h"
#include "platform/session.h"

int main(int argc, char** argv) {
  int early = wm::ApplyOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (early >= 0) return early;

  std::unique_ptr<wm::ConsoleSession> console = wm::ConsoleSession::Open();
  if (!console) return wm::kExitStopped;
  wm::InstallExitSignals();
  int code = wm::RunGuarded();
  console.reset();
  return code;
}
