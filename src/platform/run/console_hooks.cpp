#include "platform/run/console_hooks.h"

#include <utility>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

void KeyRead() { dos::RecheckListings(); }

[[noreturn]] void InputEnded() {
  Screen& s = con::ScreenModel();
  if (s.WhereX() != 1) s.LineEnd();
  s.Write(kNoMoreInput);
  s.LineEnd();
  // Rows already below it (why the question was asked again) stay: what
  // follows goes under them.
  int below = 0;
  for (int row = s.CursorRow(); row <= s.WindowBottom(); ++row)
    if (!s.RowText(row).empty()) below = row - s.CursorRow() + 1;
  for (; below > 0; --below) s.LineEnd();
  note::Notice n;
  n.kind = note::Kind::kStop;
  n.text = kNoMoreInput;
  n.exitCode = kExitStopped;
  note::Raise(std::move(n));
  // The way out of it, as of any stop: the question above had no answer.
  Failure f;
  f.what = Failure::What::kStop;
  f.code = kExitStopped;
  f.text = kNoMoreInput;
  f.advice =
      "give the question above its answer: type it on a terminal, or give every answer as an option "
      "(--yes, --corvanta DIR, --wendmoor DIR, --messages or --no-messages)";
  TellWayOut(f);
  ExitProgram(kExitStopped);
}

}  // namespace

void InstallConsoleHooks() { con::SetHooks({.keyRead = KeyRead, .inputEnded = InputEnded}); }

}  // namespace wm
