// A face shows the screen model: the terminal face draws it with escape
// sequences, the transcript face writes its rows as plain text, the log face
// writes them to the run's log. None changes what the model holds; a run may
// have several at once.
#pragma once

#include <string>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"

namespace wm {

class Face {
 public:
  virtual ~Face() = default;
  // Called after writes; `urgent` before a wait for a key and at the end.
  virtual void Refresh(bool urgent) = 0;
  // The run is over, whatever the end: leave the output complete and the
  // terminal as it was found.
  virtual void Finish() = 0;
  // True for the face that draws on a terminal someone looks at.
  virtual bool IsTerminal() const { return false; }
  // A line the face needs said on the screen (such as why it stopped
  // working), taken once; the console writes it at the next row start.
  virtual std::string TakeMessage() { return {}; }
};

// Installs the screen model's face and the key source for this run; both
// must outlive the run. Passing null removes them (and every added face).
void InstallConsole(Face* face, KeySource* keys);
// A further face beside the installed ones, until removed.
void AddFace(Face* face);
void RemoveFace(Face* face);
void ResetConsole();  // a fresh screen model, for the next run in a test

}  // namespace wm
