// The end of a conversion over the sample: the written file system synced
// once before the closing notes, not at all with --no-sync or --check, and
// a failed sync ending the run as a failed write before the notes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/tree.h"
#include "platform/files/durable.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/fixture.h"
#include "support/harness.h"

namespace {

const std::string kClosing = "it up!";

class ConversionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    wmtest::WriteSample(pristine);
    before = wmtest::TakeSnapshot(pristine);
    wm::fs::SetSyncObserver([this](std::uint64_t d, const std::string&) { devices.push_back(d); });
  }
  void TearDown() override { wm::fs::SetSyncObserver(nullptr); }

  // A conversion of a fresh copy of the sample, its nth file operation
  // failing when n is given.
  wmtest::RunResult Run(std::vector<std::string> args, std::uint64_t faultAt = 0) {
    wmtest::RemoveTree(work);
    wmtest::CopyTree(pristine, work);
    devices.clear();
    wm::fs::ResetOperationCount();
    wm::fs::InjectFault(faultAt, wm::fs::FaultKind::FailOpen);
    args.push_back("--no-log");  // the log is written outside the file door
    // One worker: every operation is counted on this thread.
    args.push_back("--jobs");
    args.push_back("1");
    return wmtest::RunProgram(wmtest::AnswerAll(true), work, args);
  }

  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  const std::string work = dir / "work";
  wmtest::Snapshot before;
  std::vector<std::uint64_t> devices;
};

TEST_F(ConversionEnd, TheWrittenFileSystemIsSyncedOnceUnlessToldNotTo) {
  struct Case {
    std::vector<std::string> args;
    bool synced;
  };
  const Case cases[] = {{{}, true}, {{"--no-sync"}, false}, {{"--check"}, false},
                        {{"--check", "--no-sync"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "default" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    wmtest::RunResult r = Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.transcript;
    if (!c.synced) {
      EXPECT_TRUE(devices.empty());
      continue;
    }
    struct stat st {};
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_EQ(devices, std::vector<std::uint64_t>{std::uint64_t(st.st_dev)});
  }
}

// The sync is the one operation a synced run has beyond an unsynced one,
// and the last: failing it ends with its report and code, before the
// closing notes, and leaves no temporary behind.
TEST_F(ConversionEnd, AFailedSyncEndsTheRunBeforeTheClosingNotes) {
  wmtest::RunResult plain = Run({"--no-sync"});
  ASSERT_EQ(plain.exitCode, 0) << plain.transcript;
  const std::uint64_t operations = wm::fs::OperationCount();
  const wmtest::Snapshot converted = wmtest::TakeSnapshot(work);

  wmtest::RunResult full = Run({});
  ASSERT_EQ(full.exitCode, 0) << full.transcript;
  EXPECT_EQ(wm::fs::OperationCount(), operations + 1);

  wmtest::RunResult failed = Run({}, operations + 1);
  EXPECT_EQ(failed.exitCode, 101) << failed.transcript;
  const std::size_t at = failed.transcript.find("Runtime error 101 at sync corvanta\\");
  ASSERT_NE(at, std::string::npos) << failed.transcript;
  EXPECT_NE(failed.transcript.find(": Input/output error\n", at), std::string::npos) << failed.transcript;
  EXPECT_EQ(failed.transcript.find(kClosing), std::string::npos) << failed.transcript;
  EXPECT_TRUE(wmtest::StrayFiles(wmtest::TakeSnapshot(work), before, converted).empty());
}

}  // namespace
