// The files wing's part of one run, begun afresh in one place: the file
// system the run chose, the sink the door's notices go to, and nothing yet
// read, written or sent to disk early. When the run ends the real file
// system is the one in use again.
#pragma once

#include "platform/files/file_system.h"
#include "platform/outcome/sink.h"

namespace wm::fs {

class RunFiles {
 public:
  // Made on the main thread as the run begins, before any file is opened.
  RunFiles(FileSystem& chosen, note::Sink& sink);
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  FileSystem& Chosen() const { return chosen_; }

 private:
  FileSystem& chosen_;
};

}  // namespace wm::fs
