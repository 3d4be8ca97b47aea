// A face shows the screen model to the operator: the terminal face draws it
// with escape sequences, the transcript face writes its rows as plain text.
// Neither changes what the model holds.
#pragma once

#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace wm {

class Face {
 public:
  virtual ~Face() = default;
  // Called after writes; `urgent` before a wait for a key and at the end.
  virtual void Refresh(bool urgent) = 0;
  // The run is over, whatever the end: leave the output complete and the
  // terminal as it was found.
  virtual void Finish() = 0;
};

// Installs the screen model's face and the key source for this run; both
// must outlive the run. Passing null removes them.
void InstallConsole(Face* face, KeySource* keys);
void ResetConsole();  // a fresh screen model, for the next run in a test

}  // namespace wm
