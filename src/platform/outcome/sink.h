// Where a wing raises the notices it meets. The run hands each wing the sink
// it raises into; the wing never learns what reads them (the screen, the
// summary, the log, the rehearsal's report).
#pragma once

#include "platform/outcome/notice.h"

namespace wm::note {

class Sink {
 public:
  virtual ~Sink() = default;
  // A notice for the stream.
  virtual void Raise(Notice n) = 0;
  // A notice the screen also shows at once, as a row of its own (its text,
  // byte for byte).
  virtual void Say(Notice n) = 0;
};

}  // namespace wm::note
