// A termination, a hang-up, a quit and an interrupt sent to the real binary
// while its workers are converting a big area of the message pass: each ends
// the run at once with 128 + the signal's number, says on the standard error
// which signal stopped the conversion (an interrupt, typed by the operator,
// says nothing), and leaves no temporary file and the source installation as
// it was; the log's last line names the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/held_signal.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace {

struct SignalCase {
  int sig;
  int exitCode;
  std::string line;  // on the standard error, or empty for none
  std::string ended;  // the log's last line
};

const SignalCase kCases[] = {
    {SIGTERM, 143, "Conversion stopped by signal SIGTERM.\n", "=== ended: stopped by SIGTERM, exit 143\n"},
    {SIGHUP, 129, "Conversion stopped by signal SIGHUP.\n", "=== ended: stopped by SIGHUP, exit 129\n"},
    {SIGQUIT, 131, "Conversion stopped by signal SIGQUIT.\n", "=== ended: stopped by SIGQUIT, exit 131\n"},
    {SIGINT, 130, "", "=== ended: interrupted by SIGINT, exit 130\n"},
};

TEST(ExitSignals, EachEndsTheRunWithItsCodeAndItsLine) {
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  wmtest::MakeBigArea(pristine, "GENERAL");
  const wmtest::Snapshot before = wmtest::TakeSnapshot(pristine);
  for (const SignalCase& c : kCases) {
    SCOPED_TRACE(strsignal(c.sig));
    const std::string root = dir / "run";
    wmtest::ProcessResult r;
    bool landed = false;
    // The signal goes in while the process is held inside the big area, its
    // workers well into it; a run that got past the area before it could be
    // held (a test kept waiting by a loaded machine) is run again.
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
      if (attempt > 0) wmtest::RemoveTree(root);
      wmtest::CopyTree(pristine, root);
      wmtest::SignalInsideOpenFile held("/wendmoor/msgs/GENERAL.BRD", c.sig);
      r = wmtest::RunProcess({WM2CV_BINARY}, root, "Ycorvanta\nwendmoor\nY", 120,
                             [&](pid_t pid, const std::string&) { return held(pid); });
      landed = held.Landed();
    }
    ASSERT_TRUE(landed) << r.out;
    const wmtest::Snapshot now = wmtest::TakeSnapshot(root);
    const std::string log = wmtest::ReadText(root + "/corvanta/WM2CV.LOG");
    wmtest::RemoveTree(root);
    // The log's last line, whole, says which signal ended the run.
    ASSERT_GE(log.size(), c.ended.size()) << log;
    EXPECT_EQ(log.substr(log.size() - c.ended.size()), c.ended) << log;
    EXPECT_EQ(log[log.size() - c.ended.size() - 1], '\n') << log;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    // The signal's line comes last on the standard error, after any
    // notice of the run so far.
    const std::string line = c.line;
    if (line.empty()) {
      EXPECT_EQ(r.err.find("Conversion stopped by signal"), std::string::npos) << r.err;
    } else {
      ASSERT_GE(r.err.size(), line.size()) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << r.err;
      EXPECT_EQ(r.err.find(line), r.err.size() - line.size()) << r.err;
    }
    EXPECT_EQ(r.out.find("Converting STATUS.DAT/MODEM.DAT"), std::string::npos) << "the pass was over already";
    EXPECT_EQ(wmtest::SourceChanges(before, now, "wendmoor/"), "");
    EXPECT_EQ(now.at("corvanta/CORVANTA.DAT"), before.at("corvanta/CORVANTA.DAT"));
    for (const auto& [path, bytes] : now)
      EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
  }
}

}  // namespace
