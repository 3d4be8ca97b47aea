// The run's side of the file door's notices: into the stream, and a row of
// their own on the screen for those it says at once.
#pragma once

#include "platform/outcome/sink.h"

namespace wm {

class FileSink : public note::Sink {
 public:
  void Raise(note::Notice n) override;
  void Say(note::Notice n) override;
};

// The one the run gives the file door (fs::SetSink) when it starts.
FileSink& RunFileSink();

}  // namespace wm
