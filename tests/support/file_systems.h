// The file system a test's run goes to: the real one, or the rehearsal's
// (which starts, and ends, with an empty store).
#pragma once

#include <string>

#include "platform/console/face.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/files/real_file_system.h"
#include "platform/files/rehearsal_file_system.h"
#include "platform/files/testing/faulty_file_system.h"

namespace wmtest {

inline void UseRehearsal(bool on) {
  if (on)
    wm::fs::Use(wm::fs::RehearsalFiles());
  else
    wm::fs::Use(wm::fs::RealFiles());
}

// The file door as a fresh process finds it, working in `cwd`: no drive
// mapped, no listing cached, no file operation counted yet, a blank screen.
inline void FreshDoorIn(const std::string& cwd) {
  wm::ResetConsole();
  wm::dos::ClearDriveMap();
  wm::dos::ForgetCache();
  wm::dos::SetCurrentDirectory(cwd);
  wm::fs::ResetOperationCount();
}

}  // namespace wmtest
