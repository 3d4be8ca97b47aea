// The whole program over the sample installation: the configuration, user,
// network, name index and history steps leave their files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wmtest::Bytes;

// Each test works on a sample installation of its own in a temporary directory, so one test may
// delete source files without touching another's.
class SampleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir_.path() + " >/dev/null";
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // sample.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Src(const std::string& name) const { return dir_ / ("wendmoor/data/" + name); }
  std::string Tgt(const std::string& name) const { return dir_ / ("corvanta/data/" + name); }

  wmtest::TempDir dir_;
};

TEST_F(SampleRunTest, EveryStepLeavesItsFile) {
  // Read before the run, since the program changes this file where it lies and the old bytes are
  // needed for the comparison.
  const Bytes installed = wmtest::ReadFile(dir_ / "corvanta/CORVANTA.DAT");
  auto r = wmtest::RunProgram(wmtest::AnswerAll(false), dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;

  Bytes config = wmtest::ReadFile(dir_ / "corvanta/CORVANTA.DAT");
  ASSERT_EQ(config.size(), 6387u);
  // The first 369 bytes belong to the target installation and must come through the conversion
  // unchanged.
  EXPECT_EQ(wmtest::Slice(config, 0, 369), wmtest::Slice(installed, 0, 369));
  EXPECT_EQ(wmtest::GetStr(config, 369).size(), 40u);  // the board's long name, cut
  EXPECT_EQ(wmtest::GetStr(config, 952), "s50");
  EXPECT_EQ(wmtest::ReadFile(Tgt("NODE1.DAT")).size(), 275u);
  EXPECT_EQ(wmtest::ReadFile(Tgt("NETWORK.DAT")).size(), 152u);

  const Bytes users = wmtest::ReadFile(Src("USER.LST"));
  // Dividing first gives the number of source records, each of which becomes one larger target
  // record: 36 users are 75204 bytes in and 79596 bytes out.
  EXPECT_EQ(wmtest::ReadFile(Tgt("USERS.DAT")).size(), users.size() / 2089 * 2211);
  EXPECT_EQ(wmtest::ReadFile(Tgt("USERS.IDX")), wmtest::ReadFile(Src("NAMES.LST")));

  const Bytes log = wmtest::ReadFile(Src("ZLOG.DAT"));
  const Bytes history = wmtest::ReadFile(Tgt("HISTORY.DAT"));
  ASSERT_EQ(history.size(), log.size());
  // The log is turned round in records of 45 bytes: the last source record comes first in the
  // history, and the first one comes last.
  EXPECT_EQ(wmtest::Slice(history, 0, 45), wmtest::Slice(log, log.size() - 45, 45));
  EXPECT_EQ(wmtest::Slice(history, history.size() - 45, 45), wmtest::Slice(log, 0, 45));

  for (const char* line : {"Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...Done.",
                           "Converting user number [36] of [36] Users ... Done.",
                           "Converting Wendmoor's NETWORK.DAT file into Corvanta format...Done.",
                           "Converting History record number: Done."})
    EXPECT_NE(r.transcript.find(line), std::string::npos) << line;
}

TEST_F(SampleRunTest, MissingModemDatIsAnOrderlyStop) {
  const Bytes installed = wmtest::ReadFile(dir_ / "corvanta/CORVANTA.DAT");
  std::remove(Src("MODEM.DAT").c_str());
  auto r = wmtest::RunProgram(wmtest::AnswerAll(false), dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.transcript.find("Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...Error finding "
                              "MODEM.DAT"),
            std::string::npos)
      << r.transcript;
  // The stop comes before the configuration is written and before the later steps run, so the
  // target is left as it was installed.
  EXPECT_EQ(wmtest::ReadFile(dir_ / "corvanta/CORVANTA.DAT"), installed);
  EXPECT_FALSE(wmtest::Exists(Tgt("NODE1.DAT")));
  EXPECT_FALSE(wmtest::Exists(Tgt("USERS.DAT")));
}

TEST_F(SampleRunTest, MissingNetworkAndLogAreSkipped) {
  // Unlike MODEM.DAT, these three sources may be missing: the run still exits with 0 and just
  // leaves out the files made from them.
  std::remove(Src("NETWORK.DAT").c_str());
  std::remove(Src("ZLOG.DAT").c_str());
  std::remove(Src("NAMES.LST").c_str());
  auto r = wmtest::RunProgram(wmtest::AnswerAll(false), dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  // Heading, notice and closing word are searched as one string, which also fixes their order and
  // the blank line before "Done."
  EXPECT_NE(r.transcript.find("Converting Wendmoor's NETWORK.DAT file into Corvanta format...\n"
                              "wendmoor\\data\\NETWORK.DAT file NOT found, skipping conversion.\n"
                              "\nDone."),
            std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("Updating your history file...\nZLOG.DAT file NOT found.\nDone."),
            std::string::npos);
  EXPECT_FALSE(wmtest::Exists(Tgt("NETWORK.DAT")));
  EXPECT_FALSE(wmtest::Exists(Tgt("HISTORY.DAT")));
  EXPECT_FALSE(wmtest::Exists(Tgt("USERS.IDX")));
}

}  // namespace
