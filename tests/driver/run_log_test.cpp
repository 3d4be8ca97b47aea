// The run's log over the sample installation, run in-process: where it goes
// (WM2CV.LOG beside CORVANTA.DAT, found whatever its case; --log FILE; none
// with --no-log or a bare --check), its header, appending, lines kept whole,
// and a log that cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/harness.h"

namespace {

const std::string kKeys = "Y\ncorvanta\nwendmoor\nN\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1)
    out.push_back(text.substr(p, q - p));
  return out;
}

// The run up to its summary: the summary's notice lines wrap at a blank,
// where the transcript's rows lose the blank, so they are compared apart.
std::string BeforeSummary(const std::string& text) {
  return text.substr(0, text.find("Summary of the conversion\n"));
}

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  wmtest::TempDir dir;
};

TEST_F(RunLog, BesideCorvantaDatTheTranscriptWithAHeaderEachRunAppending) {
  wmtest::RunResult first = wmtest::RunProgram(kKeys, dir.path(), {"--messages"});
  ASSERT_EQ(first.exitCode, 0) << first.transcript;
  EXPECT_EQ(wmtest::ListDir(dir / "corvanta"),
            (std::vector<std::string>{"CORVANTA.DAT", "WM2CV.LOG", "data", "msgs"}));
  const std::string once = wmtest::ReadText(dir / "corvanta/WM2CV.LOG");
  const std::vector<std::string> lines = Lines(once);
  ASSERT_FALSE(lines.empty());
  // Date and time, the version --version prints, the command line.
  EXPECT_TRUE(lines[0].rfind("=== ", 0) == 0) << lines[0];
  EXPECT_EQ(lines[0].size(), std::string("=== 2026-01-01 00:00:00  ").size() +
                                 std::string("wm2cv 1.21  command line: wm2cv --messages").size())
      << lines[0];
  EXPECT_EQ(lines[0].substr(23), "  wm2cv 1.21  command line: wm2cv --messages");
  EXPECT_EQ(BeforeSummary(once.substr(lines[0].size() + 1)), BeforeSummary(first.transcript));
  EXPECT_NE(once.find("\nThe conversion completed with "), std::string::npos);

  wmtest::MakeDirs(dir / "drive q");
  wmtest::RunResult second = wmtest::RunProgram(kKeys, dir.path(), {"--drive", "q=" + dir / "drive q"});
  ASSERT_EQ(second.exitCode, 0) << second.transcript;
  const std::string twice = wmtest::ReadText(dir / "corvanta/WM2CV.LOG");
  ASSERT_EQ(twice.substr(0, once.size()), once);
  const std::string added = twice.substr(once.size());
  EXPECT_EQ(Lines(added)[0].substr(23),
            "  wm2cv 1.21  command line: wm2cv --drive 'q=" + dir / "drive q'");
  EXPECT_EQ(BeforeSummary(added.substr(Lines(added)[0].size() + 1)),
            BeforeSummary(second.transcript));
  // Each run's part: its header first, the line that says how it ended last.
  EXPECT_EQ(wmtest::CountOf(twice, "=== "), 4u);
  EXPECT_EQ(wmtest::CountOf(twice, "\n=== ended: completed, exit 0, "), 2u) << twice;
  EXPECT_EQ(Lines(once).back().rfind("=== ended: completed, exit 0, ", 0), 0u) << once;
}

TEST_F(RunLog, AnExistingLogOfAnotherCaseIsAppendedTo) {
  wmtest::WriteFile(dir / "corvanta/wm2cv.log", wmtest::Bytes{'o', 'l', 'd', '\n'});
  wmtest::RunResult r = wmtest::RunProgram(kKeys, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_EQ(wmtest::ListDir(dir / "corvanta"),
            (std::vector<std::string>{"CORVANTA.DAT", "data", "msgs", "wm2cv.log"}));
  const std::string log = wmtest::ReadText(dir / "corvanta/wm2cv.log");
  EXPECT_EQ(log.substr(0, 8), "old\n=== ");
  EXPECT_NE(log.find("it up!\n"), std::string::npos);
}

struct Where {
  const char* what;
  std::vector<std::string> args;
  bool defaultLog;   // WM2CV.LOG beside CORVANTA.DAT
  bool ownLog;       // the file of --log
};

TEST_F(RunLog, WhichLogTheOptionsAskFor) {
  const std::string own = dir / "own.log";
  const Where cases[] = {
      {"no option", {}, true, false},
      {"--no-log", {"--no-log"}, false, false},
      {"--log FILE", {"--log", own}, false, true},
      {"--log FILE relative", {"--log", "own.log"}, false, true},
      {"--check", {"--check"}, false, false},
      {"--check --log FILE", {"--check", "--log", own}, false, true},
  };
  for (const Where& c : cases) {
    SCOPED_TRACE(c.what);
    wmtest::RemoveTree(dir / "corvanta/WM2CV.LOG");
    wmtest::RemoveTree(own);
    wmtest::RunResult r = wmtest::RunProgram(kKeys, dir.path(), c.args);
    ASSERT_EQ(r.exitCode, 0) << r.transcript;
    EXPECT_EQ(wmtest::Exists(dir / "corvanta/WM2CV.LOG"), c.defaultLog);
    ASSERT_EQ(wmtest::Exists(own), c.ownLog);
    if (c.ownLog) {
      EXPECT_NE(wmtest::ReadText(own).find(std::string(1, '\n').append(BeforeSummary(r.transcript))), std::string::npos);
    }
  }
}

// A --log FILE holds the run from its first line, before the questions.
TEST_F(RunLog, TheFileOfLogHoldsARunStoppedAtTheQuestions) {
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\n", dir.path(), {"--log", dir / "x.log"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = wmtest::ReadText(dir / "x.log");
  EXPECT_NE(log.find("\nWould you like to continue? [Y]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nNo more input: conversion stopped.\n"), std::string::npos) << log;
  // Without --log the directory of CORVANTA.DAT never became known: no log.
  r = wmtest::RunProgram("Y\ncorvanta\n", dir.path());
  EXPECT_FALSE(wmtest::Exists(dir / "corvanta/WM2CV.LOG"));
}

TEST_F(RunLog, LinesLongerThanTheScreenAreWholeInTheLog) {
  // A CORVANTA.DAT directory typed with a path long enough to run over.
  const std::string longDir = dir / (std::string(100, 'd'));
  wmtest::MakeDirs(longDir);
  ASSERT_EQ(std::rename((dir / "corvanta").c_str(), (longDir + "/corvanta").c_str()), 0);
  ASSERT_EQ(std::rename((dir / "wendmoor").c_str(), (longDir + "/wendmoor").c_str()), 0);
  const std::string answer = longDir + "/corvanta";
  wmtest::RunResult r =
      wmtest::RunProgram("Y\n" + answer + "\nwendmoor\nN\n", longDir);
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string log = wmtest::ReadText(longDir + "/corvanta/WM2CV.LOG");
  const std::string question = "Where is your copy of CORVANTA.DAT located? : " + answer;
  ASSERT_GT(question.size(), 160u);
  EXPECT_NE(log.find("\n" + question + "\n"), std::string::npos) << log;
  EXPECT_NE(r.transcript.find("\n" + question + "\n"), std::string::npos) << "the transcript joins them too";
  EXPECT_EQ(BeforeSummary(log.substr(log.find('\n') + 1)), BeforeSummary(r.transcript));
}

TEST_F(RunLog, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string path;
    std::string reason;
  } cases[] = {
      {"--log in a missing directory", {"--log", dir / "none/x.log"}, dir / "none/x.log",
       "No such file or directory"},
      {"--log on a full disk", {"--log", "/dev/full"}, "/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wmtest::RunResult r = wmtest::RunProgram(kKeys, dir.path(), c.args);
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    const std::string said =
        "The log " + c.path + " cannot be written (" + c.reason + "): the conversion goes on without it.";
    EXPECT_EQ(wmtest::CountOf(BeforeSummary(r.transcript), said + "\n"), 1u) << r.transcript;
    // Said after the questions, where the banner cannot wipe it away.
    EXPECT_LT(r.transcript.find("STATUS.DAT located? : wendmoor\n"),
              r.transcript.find("The log "));
    EXPECT_NE(r.transcript.find("it up!\n"), std::string::npos);
  }
  // The default log in a directory that takes no new file.
  wmtest::RemoveTree(dir / "corvanta/WM2CV.LOG");
  wmtest::MakeDirs(dir / "corvanta/WM2CV.LOG");  // a directory in its place
  wmtest::RunResult r = wmtest::RunProgram(kKeys, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_EQ(wmtest::CountOf(BeforeSummary(r.transcript), "WM2CV.LOG cannot be written (Is a directory)"), 1u)
      << r.transcript;
  // And raised once, as a warning, for the summary and the standard error.
  int raised = 0;
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun()) {
    if (n.text.find("WM2CV.LOG cannot be written (Is a directory)") == std::string::npos) continue;
    ++raised;
    EXPECT_EQ(n.kind, wm::note::Kind::kWarning);
  }
  EXPECT_EQ(raised, 1);
}

}  // namespace
