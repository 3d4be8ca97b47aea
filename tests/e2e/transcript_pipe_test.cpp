// The transcript on a pipe, read while the run goes on: each line arrives
// whole as soon as it is final, not in a block at the end, and a run ended
// by a signal has sent every line up to that point.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/fixture.h"
#include "support/held_signal.h"
#include "support/tree.h"

namespace {

// The process is running or stopped, not ended and waiting to be reaped.
bool Running(pid_t pid) {
  const std::string stat = wmtest::ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

TEST(TranscriptPipe, AReaderSeesEachLineAsTheRunGoes) {
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  const std::string logPath = root + "/corvanta/WM2CV.LOG";
  const std::string line = "Have you packed your message bases to save time?\n";
  bool seen = false, runningThen = false, sent = false;
  std::string logThen;
  wmtest::ProcessResult r;
  // The termination goes in while the process is held before its end; a run
  // that ended before it could be held is run again.
  for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
    if (attempt > 0) wmtest::RemoveTree(root);
    wmtest::WriteSample(root);
    wmtest::MakeBigArea(root, "GENERAL");
    seen = false;
    r = wmtest::RunProcess(
        {WM2CV_BINARY}, root, "Ycorvanta\nwendmoor\nY", 120, [&](pid_t pid, const std::string& out) {
          if (out.find(line) == std::string::npos) return false;
          seen = true;
          runningThen = Running(pid);
          logThen = wmtest::ReadText(logPath);
          sent = wmtest::SendWhileHeld(pid, SIGTERM, [&](pid_t) {
            return wmtest::ReadText(logPath).find("=== ended: ") == std::string::npos;
          });
          return true;
        });
  }
  ASSERT_TRUE(sent) << r.out;
  ASSERT_TRUE(seen) << r.out;
  EXPECT_TRUE(runningThen);
  EXPECT_EQ(logThen.find("The conversion completed"), std::string::npos) << "the run was over already";
  EXPECT_EQ(r.exitCode, 143) << r.out << r.err;
  // What the pipe had got is whole lines, each once.
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(wmtest::CountOf(r.out, line), 1u) << r.out;
  EXPECT_EQ(wmtest::CountOf(r.out, "Where is your copy of STATUS.DAT located? : wendmoor\n"), 1u) << r.out;
}

}  // namespace
