// How the program ends: every way out goes through here, so the terminal is
// restored and the exit code chosen in one place.
#pragma once

#include <string>
#include <string_view>

#include "platform/outcome/failure.h"

namespace wm {

// Thrown to unwind to the entry point, which restores the console and
// returns the code. Nothing below the entry point catches it.
struct ProgramExit {
  int code;
};

// Exit codes with a meaning of their own.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStopped = 1;   // an orderly stop before the end
inline constexpr int kExitUsage = 64;    // a bad command-line option
inline constexpr int kExitInternal = 70; // a fault of the program itself
inline constexpr int kExitInterrupted = 130;

[[noreturn]] void ExitProgram(int code);

// An orderly stop: the conversion did not finish, the converter has written
// its own message already.
[[noreturn]] inline void StopConversion() { ExitProgram(kExitStopped); }
// The same, raising the stop as a notice: `text` is the line the screen
// showed, `dosPath` the file it concerns, `advice` what the operator can do.
[[noreturn]] void StopConversion(std::string text, std::string dosPath, std::string advice = {});

// Writes "Runtime error N at OPERATION PATH: REASON" at the start of a row
// and ends the program with exit code N. A `pathNote` follows the path in
// the line ("PATH (its new version)"); the notice's file stays PATH.
[[noreturn]] void RuntimeError(int number, std::string_view operation, std::string_view path,
                               std::string_view reason, std::string_view pathNote = {});

// A run out of memory: its line, written at the start of a row without
// allocating anything, and no notice raised (raising one needs memory).
// Returns the exit code, 203.
inline constexpr char kOutOfMemoryLine[] = "Runtime error 203 at alloc: out of memory";
int ReportOutOfMemory();

// While a HoldFailures lives on a thread, a runtime error, an orderly stop
// or an exit there is thrown as a Failure instead of being reported:
// nothing is written, no notice raised. A worker works that way, and the
// conductor reports the failure with Report() when it reaches that unit,
// with the same line and exit code a sequential run gives.
class HoldFailures {
 public:
  HoldFailures();
  ~HoldFailures();
  HoldFailures(const HoldFailures&) = delete;
  HoldFailures& operator=(const HoldFailures&) = delete;

 private:
  bool was_;
};

// Reports a held failure as it would have been reported where it happened,
// and ends the program (std::bad_alloc for a run out of memory, a
// std::runtime_error for a fault of the program).
[[noreturn]] void Report(const Failure& f);

}  // namespace wm
