#include "platform/run/exit.h"

#include <new>
#include <stdexcept>

#include "platform/console/console.h"
#include "platform/run/error_lines.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

thread_local bool t_holding = false;

[[noreturn]] void Hold(Failure::What what, int code, std::string_view operation,
                       std::string path, std::string text, std::string advice = {},
                       std::string_view pathNote = {}) {
  throw Failure{what, code, std::string(operation), std::move(path), std::move(text),
                    std::move(advice), std::string(pathNote)};
}

}  // namespace

HoldFailures::HoldFailures() : was_(t_holding) { t_holding = true; }
HoldFailures::~HoldFailures() { t_holding = was_; }

void Report(const Failure& f) {
  switch (f.what) {
    case Failure::What::kRuntimeError:
      RuntimeError(f.code, f.operation, f.path, f.text, f.pathNote);
    case Failure::What::kStop: StopConversion(f.text, f.path, f.advice);
    case Failure::What::kOutOfMemory: throw std::bad_alloc();
    case Failure::What::kInternal: throw std::runtime_error(f.text);
    case Failure::What::kExit: break;
  }
  ExitProgram(f.code);
}

void ExitProgram(int code) {
  if (t_holding) Hold(Failure::What::kExit, code, {}, {}, {});
  throw ProgramExit{code};
}

void StopConversion(std::string text, std::string dosPath, std::string advice) {
  if (t_holding)
    Hold(Failure::What::kStop, kExitStopped, {}, std::move(dosPath), std::move(text),
         std::move(advice));
  note::Notice n;
  n.kind = note::Kind::kStop;
  n.text = std::move(text);
  n.dosPath = std::move(dosPath);
  n.advice = std::move(advice);
  n.exitCode = kExitStopped;
  note::Raise(std::move(n));
  ExitProgram(kExitStopped);
}

int ReportOutOfMemory() {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteLine(kOutOfMemoryLine);
  WriteErrorLine(kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
  return rte::kOutOfMemory;
}

void RuntimeError(int number, std::string_view operation, std::string_view path,
                  std::string_view reason, std::string_view pathNote) {
  if (t_holding)
    Hold(Failure::What::kRuntimeError, number, operation, std::string(path), std::string(reason),
         {}, pathNote);
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  std::string line = "Runtime error " + std::to_string(number) + " at " + std::string(operation);
  con::Write(line);
  if (!path.empty()) {
    // The path is built from data strings: shown byte for byte.
    con::Write(" ");
    con::WriteData(path);
    line += " " + std::string(path);
  }
  if (!pathNote.empty()) {
    con::Write(" ");
    con::Write(pathNote);
    line += " " + std::string(pathNote);
  }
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
