#include "platform/run/exit.h"

#include <new>
#include <stdexcept>

#include "platform/console/colors.h"
#include "platform/console/console.h"
#include "platform/run/error_lines.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// "Runtime error N at OPERATION PATH NOTE: REASON" at the start of a row;
// returns it.
std::string WriteRuntimeErrorLine(const Failure& f) {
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
  return line;
}

// The line and its notice.
void WriteRuntimeError(const Failure& f) {
  note::Notice n;
  n.kind = note::Kind::kRuntimeError;
  n.text = WriteRuntimeErrorLine(f);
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

TellingTheWayOut* g_teller = nullptr;  // the one that lives, innermost

// One row of the way out: on the screen at the start of a row, and a whole
// line on the standard error.
void WriteWayOutRow(const std::string& row) {
  if (row.empty()) return;
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteHost(row);  // it names files: host paths, and the installations' strings
  con::WriteLine();
  WriteErrorText(row);
}

}  // namespace

TellingTheWayOut::TellingTheWayOut(WayOutTeller teller) : teller_(std::move(teller)), was_(g_teller) {
  g_teller = this;
}

TellingTheWayOut::~TellingTheWayOut() { g_teller = was_; }

void TellWayOut(const Failure& f) {
  if (!g_teller || !g_teller->teller_) return;
  const std::optional<WayOut> way = g_teller->teller_(f);
  if (!way) return;
  con::SetColor(color::kLightGrey);
  WriteWayOutRow(way->whatToDo);
  WriteWayOutRow(way->state);
}

int Reported(const Failure& f) {
  switch (f.what) {
    case Failure::What::kRuntimeError:
      WriteRuntimeError(f);
      TellWayOut(f);
      break;
    case Failure::What::kStop:
      RaiseStop(f);
      TellWayOut(f);
      break;
    case Failure::What::kOutOfMemory: throw std::bad_alloc();
    case Failure::What::kInternal: throw std::runtime_error(f.text);
    case Failure::What::kExit: break;
  }
  return f.code;
}

void ReportLeft(const Failure& f, const std::string& unit) {
  const std::string failure = f.what == Failure::What::kRuntimeError ? WriteRuntimeErrorLine(f) : f.text;
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteData(unit);  // built from data strings
  con::WriteLine(" left; the conversion goes on.");
  note::Notice n;
  n.kind = note::Kind::kSkipped;
  n.text = unit + " left: " + failure;
  n.dosPath = f.path;
  n.advice = f.advice;
  n.exitCode = f.code;
  note::Raise(std::move(n));
}

bool LeavesOnlyItsUnit(const Failure& f) {
  if (f.what == Failure::What::kStop) return true;
  if (f.what != Failure::What::kRuntimeError) return false;
  switch (f.code) {
    case rte::kDiskFull:
    case rte::kOutOfMemory:
    case rte::kTooManyFiles: return false;
    default: return f.operation == "open" || f.operation == "read";
  }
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
