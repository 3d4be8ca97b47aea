// How the program ends: every way out goes through here, so the terminal is
// restored and the exit code chosen in one place. A failure is a value
// (wm::Failure) that whoever meets it throws (RuntimeError, StopConversion);
// the run reports it, once, at its catch points (the unit pipeline, the step
// runner, the entry point), with Reported or Report.
#pragma once

#include <string>
#include <string_view>

#include "platform/outcome/failure.h"

namespace wm {

// Thrown to unwind to the entry point once the way out has been reported,
// which restores the console and returns the code. Nothing below the entry
// point catches it but the run's catch points, which let it go on.
struct ProgramExit {
  int code;
};

// Exit codes with a meaning of their own.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStopped = 1;   // an orderly stop before the end
inline constexpr int kExitUsage = 64;    // a bad command-line option
inline constexpr int kExitInternal = 70; // a fault of the program itself
inline constexpr int kExitInterrupted = 130;

// Ends the program with `code`, nothing more to report.
[[noreturn]] void ExitProgram(int code);

// An orderly stop: the conversion did not finish, the converter has written
// its own message already.
[[noreturn]] inline void StopConversion() { ExitProgram(kExitStopped); }
// The same as a failure to report: `text` is the line the screen showed,
// `dosPath` the file it concerns, `advice` what the operator can do. Throws
// the stop; its notice is raised where it is reported.
[[noreturn]] void StopConversion(std::string text, std::string dosPath, std::string advice = {});

// A run out of memory: its line, written at the start of a row without
// allocating anything, and no notice raised (raising one needs memory).
// Returns the exit code, 203.
inline constexpr char kOutOfMemoryLine[] = "Runtime error 203 at alloc: out of memory";
int ReportOutOfMemory();

// Reports a failure and returns the exit code the program ends with: a
// runtime error's line at the start of a row and its notice, a stop's
// notice (its line is the converter's), nothing for an exit. A run out of
// memory and a fault of the program are reported by the entry point: they
// are thrown on as std::bad_alloc and std::runtime_error.
int Reported(const Failure& f);

// A unit's failure that the run goes on past (--keep-going): a runtime
// error's line as Reported writes it (a stop's line is the unit's own), a
// row saying the unit is left, and one notice instead of the failure's: a
// unit skipped, its text "UNIT left: FAILURE", its exit code the failure's.
void ReportLeft(const Failure& f, const std::string& unit);

// True for a failure that need not end the run, only the unit of work it
// met: a stop of the unit's own, or a source that cannot be opened or read
// as far as it should. A full disk, a target that cannot be created or
// written, too many open files and memory running out end the run anyway:
// every later unit would meet them too.
bool LeavesOnlyItsUnit(const Failure& f);

// Reports a failure (see Reported) and unwinds to the entry point.
[[noreturn]] void Report(const Failure& f);

// Runs `body`, reporting here a failure it throws (see Report): a catch
// point of the run, where the report must come before whatever the
// unwinding past it shows.
template <class Body>
void ReportingFailures(Body&& body) {
  try {
    body();
  } catch (const Failure& f) {
    Report(f);
  }
}

}  // namespace wm
