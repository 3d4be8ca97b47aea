/*
 * Sets up file-layer state kept outside the object, so two runs must not overlap.
 */
#include "platform/files/run_files.h"

#include "platform/files/durable.h"
#include "platform/files/file.h"
#include "platform/files/file_notices.h"
#include "platform/files/real_file_system.h"

namespace wm::fs {

RunFiles::RunFiles(FileSystem& chosen, note::Sink& sink) : chosen_(chosen) {
  ForgetReads();
  SetSink(&sink);
  Use(chosen);
  ForgetWrittenFileSystems();
  ForgetFilesCreated();
  SetEarlyWriteback(false);
}

// Restores the real files, not whichever system was in use before construction.
RunFiles::~RunFiles() { Use(RealFiles()); }

}  // namespace wm::fs
