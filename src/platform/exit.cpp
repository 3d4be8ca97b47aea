/*
 * Ends a run by throwing ProgramExit instead of exiting the process on the spot. Stops and runtime
 * errors raise their notice first, since nothing after the throw is reached. Running out of memory
 * only reports and returns its number, leaving the ending to the caller.
 */
#include "platform/exit.h"

#include "platform/console.h"
#include "platform/error_lines.h"
#include "platform/notices.h"

namespace wm {

void ExitProgram(int code) { throw ProgramExit{code}; }

void StopConversion(std::string text, std::string dosPath, std::string advice) {
  note::Notice n;
  n.kind = note::Kind::kStop;
  n.text = std::move(text);
  n.dosPath = std::move(dosPath);
  n.advice = std::move(advice);
  n.exitCode = kExitStopped;
  note::Raise(std::move(n));
  ExitProgram(kExitStopped);
}

std::string ReasonFor(int number) {
  switch (number) {
    case rte::kShortRead: return "short read";
    case rte::kOutOfMemory: return "out of memory";
    default: return "error " + std::to_string(number);
  }
}

int ReportOutOfMemory() {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteLine(kOutOfMemoryLine);
  // sizeof also counts the terminating null, which is not part of the line.
  WriteErrorLine(kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
  return rte::kOutOfMemory;
}

void RuntimeError(int number, std::string_view operation, std::string_view path,
                  std::string_view reason) {
  // A partly written row is ended first, so the report starts in column 1.
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  std::string line = "Runtime error " + std::to_string(number) + " at " + std::string(operation);
  con::Write(line);
  if (!path.empty()) {
    // The path is built from data strings: shown byte for byte.
    con::Write(" ");
    con::WriteData(path);
    line += " " + std::string(path);
  }
  // Number 5, "open", A.DAT and "denied" give "Runtime error 5 at open A.DAT: denied"; with an
  // empty path the colon follows "open" directly.
  line += ": ";
  line += reason;
  con::WriteLine(std::string(": ") + std::string(reason));
  note::Notice n;
  n.kind = note::Kind::kRuntimeError;
  n.text = std::move(line);
  n.dosPath = std::string(path);
  n.exitCode = number;
  note::Raise(std::move(n));
  ExitProgram(number);
}

}  // namespace wm
