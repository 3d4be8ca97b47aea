// The directory questions and the options that answer the questions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wmtest::RunProgram;
using wmtest::TempDir;

// Row of the window (1-based) as an absolute screen row.
int W(int windowRow) { return windowRow + 3; }

// A run that stops at STRING.DAT, which MakeInstallations leaves out,
// ends with that stop's two rows at W(17) and W(18) and then the way out,
// whose rows scroll the window up: by this many.
int ScrolledByWayOut(const wmtest::RunResult& r) {
  const int row = r.RowBeginning("What to do: ");
  EXPECT_NE(row, 0) << r.transcript;
  return row == 0 ? 0 : W(19) - row;
}

const std::string kCorvantaQ = "Where is your copy of CORVANTA.DAT located? : ";
const std::string kStatusQ = "Where is your copy of STATUS.DAT located? : ";
// A question's row with nothing typed yet (rows are read without trailing blanks).
std::string Bare(const std::string& q) { return q.substr(0, q.size() - 1); }

// ---- a wrong answer -----------------------------------------------------------

struct WrongAnswer {
  const char* name;
  std::string answer;
  std::string looked;  // the row below the message; "@" stands for the run's directory
};

const WrongAnswer kWrongAnswers[] = {
    {"missing directory", "nowhere", "Looked for @/nowhere/CORVANTA.DAT"},
    {"blanks around it", "  nowhere \t", "Looked for @/nowhere/CORVANTA.DAT"},
    {"the file named, in a missing directory", "nowhere\\corvanta.dat",
     "Looked for @/nowhere/CORVANTA.DAT"},
    {"a directory without the file", "wendmoor", "Looked for @/wendmoor/CORVANTA.DAT"},
    {"a drive without a mapping", "x:\\cv", "Drive X: is not mapped; map it with --drive X=DIR"},
};

TEST(Locate, WrongAnswerSaysWhatWasLookedFor) {
  for (const WrongAnswer& c : kWrongAnswers) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    wmtest::MakeInstallations(dir.path());
    // The input ends at the question asked again: its rows stay as they are.
    auto r = RunProgram("Y" + c.answer + "\n", dir.path());
    EXPECT_EQ(r.exitCode, 1);
    std::string looked = c.looked;
    if (looked.find('@') != std::string::npos) looked.replace(looked.find('@'), 1, dir.path());
    // The way out follows below them all, scrolling the window up.
    const int wayOut = r.RowBeginning("What to do: ");
    ASSERT_NE(wayOut, 0) << r.transcript;
    const int up = W(17) - wayOut;
    EXPECT_EQ(r.Row(W(13) - up), Bare(kCorvantaQ));
    EXPECT_EQ(r.Row(W(14) - up), "No more input: conversion stopped.");
    EXPECT_EQ(r.Row(W(15) - up), "File NOT found, please try again.");
    EXPECT_EQ(r.Row(W(16) - up), looked);
    EXPECT_EQ(r.screen.At(1, W(16) - up).attr & 0x0F, 12);
  }
}

TEST(Locate, LongHostPathKeepsToOneRow) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  const std::string deep(120, 'd');
  auto r = RunProgram("Y" + deep + "\ncorvanta\nwendmoor\n", dir.path());
  const int up = ScrolledByWayOut(r);
  // Answered on the second try; the rows of the failure are gone.
  EXPECT_EQ(r.Row(W(13) - up), kCorvantaQ + "corvanta");
  EXPECT_EQ(r.Row(W(14) - up), "");
  EXPECT_EQ(r.Row(W(15) - up), kStatusQ + "wendmoor");
  EXPECT_EQ(r.Row(W(16) - up), "");
  EXPECT_EQ(r.transcript.find("Looked for"), std::string::npos);
  // Seen while it stood, below the three rows the answer took: one row,
  // ending in the file.
  auto stopped = RunProgram("Y" + deep + "\n", dir.path());
  // The way out follows below them all, scrolling the window up.
  const int wayOut = stopped.RowBeginning("What to do: ");
  ASSERT_NE(wayOut, 0) << stopped.transcript;
  const int by = W(19) - wayOut;
  EXPECT_EQ(stopped.Row(W(13) - by), Bare(kCorvantaQ));  // asked again, the long answer gone
  EXPECT_EQ(stopped.Row(W(14) - by), "No more input: conversion stopped.");
  EXPECT_EQ(stopped.Row(W(15) - by), "");
  EXPECT_EQ(stopped.Row(W(17) - by), "File NOT found, please try again.");
  const std::string row = stopped.Row(W(18) - by);
  EXPECT_EQ(row.size(), 79u);
  EXPECT_EQ(row.substr(0, 3), "...");
  EXPECT_EQ(row.substr(row.size() - 20), "ddddddd/CORVANTA.DAT");
}

TEST(Locate, SecondQuestionFailureRowsAreClearedOnceAnswered) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("Ycorvanta\nnowhere\nwendmoor\n", dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(15) - up), kStatusQ + "wendmoor");
  EXPECT_EQ(r.Row(W(17) - up).substr(0, 24), "Updating your STRING.DAT");
  EXPECT_EQ(r.transcript.find("Looked for"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("File NOT found"), std::string::npos) << r.transcript;
}

struct RightAnswer {
  const char* name;
  std::string corvanta;  // "@" stands for the run's directory
  std::string wendmoor;
  std::string targetDir;
  std::string sourceDir;
};

const RightAnswer kRightAnswers[] = {
    {"blanks around both", "  corvanta ", "\twendmoor  ", "corvanta\\", "wendmoor\\"},
    {"the files named", "corvanta\\CORVANTA.DAT", "wendmoor/status.dat", "corvanta\\",
     "wendmoor/\\"},
    {"the files named with their whole paths", "@/corvanta/corvanta.dat ",
     " @/wendmoor/STATUS.DAT", "@/corvanta/\\", "@/wendmoor/\\"},
    {"backslash already there", "corvanta\\", ".\\wendmoor\\", "corvanta\\", ".\\wendmoor\\"},
};

TEST(Locate, BlanksAndTheFileItselfAreNotPartOfTheDirectory) {
  for (const RightAnswer& c : kRightAnswers) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    wmtest::MakeInstallations(dir.path());
    auto at = [&](std::string s) {
      std::size_t p = s.find('@');
      if (p != std::string::npos) s.replace(p, 1, dir.path());
      return s;
    };
    auto r = RunProgram(std::string("Y").append(at(c.corvanta)).append("\n").append(at(c.wendmoor)).append("\n"), dir.path());
    EXPECT_NE(r.transcript.find("Updating your STRING.DAT"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("File NOT found"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.dirs.targetConfig, at(c.targetDir));
    EXPECT_EQ(r.dirs.sourceConfig, at(c.sourceDir));
    EXPECT_EQ(r.dirs.targetData, "corvanta\\data\\");
  }
}

TEST(Locate, FileNamedAloneIsTheCurrentDirectory) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("YCORVANTA.DAT\n", dir.path() + "/corvanta");
  // The input ends there: the way out below the question, scrolling up.
  const int wayOut = r.RowBeginning("What to do: ");
  ASSERT_NE(wayOut, 0) << r.transcript;
  const int up = W(17) - wayOut;
  EXPECT_EQ(r.Row(W(13) - up), kCorvantaQ + "CORVANTA.DAT");
  EXPECT_EQ(r.dirs.targetConfig, ".\\");
  EXPECT_EQ(r.Row(W(15) - up), Bare(kStatusQ));  // asked next
  EXPECT_EQ(r.Row(W(16) - up), "No more input: conversion stopped.");
}

// ---- options that answer the questions -------------------------------------------

class Answers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  TempDir dir;
};

TEST_F(Answers, OptionsAreShownAsIfTyped) {
  for (bool messages : {false, true}) {
    SCOPED_TRACE(messages);
    wmtest::TempDir typedDir, givenDir;
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " ";
    ASSERT_EQ(std::system((cmd + typedDir.path() + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((cmd + givenDir.path() + " >/dev/null").c_str()), 0);
    auto typed = RunProgram(std::string("Y\ncorvanta\nwendmoor\n") + (messages ? "Y\n" : "N\n"),
                            typedDir.path());
    auto given = RunProgram("", givenDir.path(),
                            {"--yes", "--corvanta", "corvanta", "--wendmoor", "wendmoor",
                             messages ? "--messages" : "--no-messages"});
    EXPECT_EQ(given.exitCode, 0) << given.transcript;
    // Alike up to the summary, which names each run's own directories and time.
    auto untilSummary = [](const std::string& t) { return t.substr(0, t.find("Summary of the conversion")); };
    EXPECT_EQ(untilSummary(given.transcript), untilSummary(typed.transcript));
    EXPECT_NE(given.transcript.find("Would you like to continue? [Y]\n"), std::string::npos);
    EXPECT_NE(given.transcript.find(std::string("Convert your message bases? [") +
                                    (messages ? "Y" : "N") + "]\n"),
              std::string::npos);
    EXPECT_EQ(wmtest::ListDir(givenDir / "corvanta/msgs"), wmtest::ListDir(typedDir / "corvanta/msgs"));
    EXPECT_EQ(wmtest::ListDir(givenDir / "corvanta/msgs").empty(), !messages);
  }
}

TEST_F(Answers, SomeGivenTheRestAsked) {
  auto r = RunProgram("Ywendmoor\nN\n", dir.path(), {"--corvanta", "corvanta"});
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Would you like to continue? [Y]\n\n" + kCorvantaQ + "corvanta\n\n" +
                              kStatusQ + "wendmoor\n"),
            std::string::npos)
      << r.transcript;
}

struct BadOption {
  const char* name;
  std::vector<std::string> args;
  int row;               // of the window: the question's
  std::string question;  // as shown with its answer
  std::string looked;    // "@" stands for the run's directory
};

const BadOption kBadOptions[] = {
    {"--corvanta without CORVANTA.DAT", {"--corvanta", "wendmoor"}, 13, kCorvantaQ + "wendmoor",
     "Looked for @/wendmoor/CORVANTA.DAT"},
    {"--corvanta that is not there", {"--corvanta", " nowhere "}, 13, kCorvantaQ + " nowhere",
     "Looked for @/nowhere/CORVANTA.DAT"},
    {"--wendmoor without STATUS.DAT", {"--wendmoor", "corvanta"}, 15, kStatusQ + "corvanta",
     "Looked for @/corvanta/STATUS.DAT"},
    {"--corvanta on a drive without a mapping", {"--corvanta", "Q:\\CV"}, 13, kCorvantaQ + "Q:\\CV",
     "Drive Q: is not mapped; map it with --drive Q=DIR"},
};

TEST_F(Answers, DirectoryOptionWithoutItsFileEndsTheRun) {
  for (const BadOption& c : kBadOptions) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--yes");
    // Keys for the questions still asked.
    auto r = RunProgram("corvanta\nwendmoor\nN\n", dir.path(), args);
    std::string looked = c.looked;
    if (looked.find('@') != std::string::npos) looked.replace(looked.find('@'), 1, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    // The way out follows on the row after them, scrolling them up.
    const int wayOut = r.RowBeginning("What to do: ");
    ASSERT_NE(wayOut, 0) << r.transcript;
    const int up = W(c.row + 4) - wayOut;
    EXPECT_EQ(r.Row(W(c.row) - up), c.question);
    EXPECT_EQ(r.Row(W(c.row + 1) - up), "");
    EXPECT_EQ(r.Row(W(c.row + 2) - up), "File NOT found, please try again.");
    EXPECT_EQ(r.Row(W(c.row + 3) - up), looked);
    EXPECT_EQ(r.transcript.find("Updating your STRING.DAT"), std::string::npos);
    const std::vector<wm::note::Notice>& n = wmtest::NoticesOfLastRun();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().kind, wm::note::Kind::kStop);
    EXPECT_NE(n.back().text.find(looked), std::string::npos) << n.back().text;
    EXPECT_NE(n.back().advice.find(c.args[0]), std::string::npos) << n.back().advice;
  }
}

TEST(Options, HelpListsTheAnsweringOptions) {
  TempDir dir;
  testing::internal::CaptureStdout();
  auto r = RunProgram("", dir.path(), {"--help"});
  const std::string help = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.exitCode, 0);
  for (const char* o : {"--corvanta DIR", "--wendmoor DIR", "--yes", "--messages", "--no-messages"})
    EXPECT_NE(help.find(o), std::string::npos) << o;
}

}  // namespace
