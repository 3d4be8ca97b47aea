// A face shows the screen model: the terminal face draws it with escape
// sequences, the transcript face writes its rows as plain text, the log face
// writes them to the run's log. None changes what the model holds; a run may
// have several at once.
#pragma once

#include <functional>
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
  // The operator has seen enough (left the pager): a terminal keeps what it
  // shows now, draws nothing more and at the end leaves the cursor below it.
  // The other faces go on as before.
  virtual void Hold() {}
  // A line the face needs said on the screen (such as why it stopped
  // working), taken once; the console writes it at the next row start.
  virtual std::string TakeMessage() { return {}; }
  // While holding, a face that writes whole lines keeps those that become
  // whole and writes them together when the holding ends (or before a wait
  // for a key, or when its room is full): each line still whole, in order.
  virtual void HoldLines(bool /*hold*/) {}
};

// Installs the screen model's face and the key source for this run; both
// must outlive the run. Passing null removes them (and every added face).
void InstallConsole(Face* face, KeySource* keys);
// A further face beside the installed ones, until removed.
void AddFace(Face* face);
void RemoveFace(Face* face);
void ResetConsole();  // a fresh screen model and no hooks, for the next run in a test

namespace con {

// What the run does at the moments the console cannot answer alone.
struct Hooks {
  // Before each byte taken from the keys: the operator has had time to
  // change things behind the program's back.
  std::function<void()> keyRead;
  // The input has ended where a key or an answer was wanted. It must not
  // return: the run ends here (the program aborts if it does, or if no
  // hook is set).
  std::function<void()> inputEnded;
};
// The hooks for this run, until the next call or ResetConsole.
void SetHooks(Hooks hooks);

}  // namespace con

}  // namespace wm
