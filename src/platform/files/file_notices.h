// Where the file door raises the notices it meets (a source rewritten in
// place, a replaced file's owner not kept, the rehearsal's spill): the sink
// the run gives it once when it starts. With none, they go nowhere.
#pragma once

#include "platform/outcome/notice.h"
#include "platform/outcome/sink.h"

namespace wm::fs {

void SetSink(note::Sink* sink);

// A notice for the stream.
void Raise(note::Notice n);
// One the screen also shows at once, as a row of its own.
void Say(note::Notice n);

}  // namespace wm::fs
