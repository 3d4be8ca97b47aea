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
  note::Notice n;
  n.kind = note::Kind::kStop;
  n.text = kNoMoreInput;
  n.exitCode = kExitStopped;
  note::Raise(std::move(n));
  ExitProgram(kExitStopped);
}

}  // namespace

void InstallConsoleHooks() { con::SetHooks({.keyRead = KeyRead, .inputEnded = InputEnded}); }

}  // namespace wm
