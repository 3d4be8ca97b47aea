// Every in-process test meets the file door as the program does: the
// notices it raises go to the run's sink, into the stream and onto the
// screen.
#include <gtest/gtest.h>

#include "platform/files/file_notices.h"
#include "platform/run/file_sink.h"

namespace {

class FileSinkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { wm::fs::SetSink(&wm::RunFileSink()); }
};

::testing::Environment* const kFileSink = ::testing::AddGlobalTestEnvironment(new FileSinkEnvironment);

}  // namespace
