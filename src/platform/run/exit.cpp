#include "platform/run/exit.h"

#include <new>
#include <stdexcept>

#include "platform/console/console.h"
#include "platform/run/error_lines.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// "Runtime error N at OPERATION PATH NOTE: REASON" at the start of a row,
// and its notice.
void WriteRuntimeError(const Failure& f) {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  std::string line = "Runtime error " + std::to_string(f.code) + " at " + f.operation;
  con::Write(line);
  if (!f.path.empty()) {
    // The path is built from data strings and the directories typed: a
    // UTF-8 character of the host's is shown as one, any other byte as its
    // glyph.
    con::Write(" ");
    con::WriteHost(f.path);
    line += " " + f.path;
  }
  if (!f.pathNote.empty()) {
    con::Write(" ");
    con::Write(f.pathNote);
    line += " " + f.pathNote;
  }
  line += ": ";
  line += f.text;
  con::WriteLine(": " + f.text);
  note::Notice n;
  n.kind = note::Kind::kRuntimeError;
  n.text = std::move(line);
  n.dosPath = f.path;
  n.exitCode = f.code;
  note::Raise(std::move(n));
}

void RaiseStop(const Failure& f) {
  note::Notice n;
  n.kind = note::Kind::kStop;
  n.text = f.text;
  n.dosPath = f.path;
  n.advice = f.advice;
  n.exitCode = f.code;
  note::Raise(std::move(n));
}

}  // namespace

int Reported(const Failure& f) {
  switch (f.what) {
    case Failure::What::kRuntimeError: WriteRuntimeError(f); break;
    case Failure::What::kStop: RaiseStop(f); break;
    case Failure::What::kOutOfMemory: throw std::bad_alloc();
    case Failure::What::kInternal: throw std::runtime_error(f.text);
    case Failure::What::kExit: break;
  }
  return f.code;
}

void Report(const Failure& f) { throw ProgramExit{Reported(f)}; }

void ExitProgram(int code) { throw ProgramExit{code}; }

void StopConversion(std::string text, std::string dosPath, std::string advice) {
  throw Failure{Failure::What::kStop, kExitStopped, {}, std::move(dosPath), std::move(text),
                std::move(advice), {}};
}

int ReportOutOfMemory() {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteLine(kOutOfMemoryLine);
  WriteErrorLine(kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
  return rte::kOutOfMemory;
}

}  // namespace wm
