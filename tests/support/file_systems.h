// The file system a test's run goes to: the real one, or the rehearsal's
// (which starts, and ends, with an empty store).
#pragma once

#include "platform/files/file_system.h"
#include "platform/files/real_file_system.h"
#include "platform/files/rehearsal_file_system.h"

namespace wmtest {

inline void UseRehearsal(bool on) {
  if (on)
    wm::fs::Use(wm::fs::RehearsalFiles());
  else
    wm::fs::Use(wm::fs::RealFiles());
}

}  // namespace wmtest
