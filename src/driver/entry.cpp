// The program's entry: the options, the console, the run, its exit code.
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/exit.h"
#include "platform/session.h"

namespace {

// Out of memory before the console is there: the line goes straight out.
int OutOfMemoryWithoutConsole() {
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, wm::kOutOfMemoryLine, std::strlen(wm::kOutOfMemoryLine));
  n = ::write(STDOUT_FILENO, "\n", 1);
  return wm::rte::kOutOfMemory;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<wm::ConsoleSession> console;
  try {
    int early = wm::ApplyOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (early >= 0) return early;
    // The signals first: a Ctrl-C as soon as the terminal is raw restores it.
    wm::InstallExitSignals();
    console = wm::ConsoleSession::Open();
  } catch (const std::bad_alloc&) {
    return OutOfMemoryWithoutConsole();
  }
  if (!console) return wm::kExitStopped;
  int code = wm::RunGuarded();
  console.reset();
  return code;
}
