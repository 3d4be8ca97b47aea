// A failure is a value where it is met, and said once where the run reports
// it: a runtime error's line and notice, a stop's notice, an exit's code.
#include "platform/run/exit.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/run/notices.h"
#include "support/step_env.h"

namespace {

using wm::Failure;

// A fresh console and notice stream, one step begun.
struct Fresh {
  Fresh() { wm::note::BeginStep("Test"); }
  // The rows written so far, down to the last that holds anything.
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= wm::Screen::kRows; ++r) rows.push_back(wmtest::ScreenRow(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  wmtest::StepEnv env;
};

template <class F>
Failure Thrown(F meet) {
  try {
    meet();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no failure thrown";
  return {};
}

TEST(Exit, AFailureIsThrownAsAValueWithNothingSaidWhereItIsMet) {
  Fresh fresh;
  wm::con::Write("Converting");
  const Failure error = Thrown([] { wm::RuntimeError(101, "write", "DATA\\X.DAT", "No space left on device", "(its new version)"); });
  EXPECT_EQ(error.what, Failure::What::kRuntimeError);
  EXPECT_EQ(error.code, 101);
  EXPECT_EQ(error.operation, "write");
  EXPECT_EQ(error.path, "DATA\\X.DAT");
  EXPECT_EQ(error.text, "No space left on device");
  EXPECT_EQ(error.pathNote, "(its new version)");
  const Failure stop = Thrown([] { wm::StopConversion("Error accessing BOARDS.DAT", "BOARDS.DAT", "restore it"); });
  EXPECT_EQ(stop.what, Failure::What::kStop);
  EXPECT_EQ(stop.code, wm::kExitStopped);
  EXPECT_EQ(stop.path, "BOARDS.DAT");
  EXPECT_EQ(stop.text, "Error accessing BOARDS.DAT");
  EXPECT_EQ(stop.advice, "restore it");
  // Nothing on the screen but what was there, no notice.
  EXPECT_EQ(Fresh::Rows(), std::vector<std::string>{"Converting"});
  EXPECT_TRUE(wm::note::All().empty());
  EXPECT_EQ(wm::note::RaisedIn(wm::note::Steps().back()), 0);
}

TEST(Exit, AReportedFailureSaysItsLineAndNoticeOnceAndGivesItsCode) {
  struct Case {
    const char* name;
    Failure failure;
    const char* before;  // written on the row before the report
    std::vector<std::string> rows;
    bool notice;
    wm::note::Kind kind;
    std::string text;
  };
  const std::string kWrite = "Runtime error 101 at write DATA\\X.DAT (its new version): No space left on device";
  const Case cases[] = {
      {"runtime error, mid-row", wm::RuntimeFailure(101, "write", "DATA\\X.DAT", "No space left on device", "(its new version)"),
       "Converting user number 7", {"Converting user number 7", kWrite}, true, wm::note::Kind::kRuntimeError, kWrite},
      {"runtime error, at a row's start", wm::RuntimeFailure(2, "open", "MISSING.DAT", "No such file or directory"),
       "", {"Runtime error 2 at open MISSING.DAT: No such file or directory"}, true, wm::note::Kind::kRuntimeError,
       "Runtime error 2 at open MISSING.DAT: No such file or directory"},
      {"runtime error without a file", wm::RuntimeFailure(5, "sync", "", "Input/output error"), "",
       {"Runtime error 5 at sync: Input/output error"}, true, wm::note::Kind::kRuntimeError,
       "Runtime error 5 at sync: Input/output error"},
      {"stop", Failure{Failure::What::kStop, wm::kExitStopped, {}, "BOARDS.DAT", "Error accessing BOARDS.DAT", "restore it", {}},
       "Error accessing BOARDS.DAT", {"Error accessing BOARDS.DAT"}, true, wm::note::Kind::kStop,
       "Error accessing BOARDS.DAT"},
      {"exit", Failure{Failure::What::kExit, 7, {}, {}, {}, {}, {}}, "", {}, false, wm::note::Kind::kStop, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh fresh;
    wm::con::Write(c.before);
    EXPECT_EQ(wm::Reported(c.failure), c.failure.code);
    EXPECT_EQ(Fresh::Rows(), c.rows);
    const auto& all = wm::note::All();
    ASSERT_EQ(all.size(), c.notice ? 1u : 0u);
    if (!c.notice) continue;
    EXPECT_EQ(all[0].kind, c.kind);
    EXPECT_EQ(all[0].text, c.text);
    EXPECT_EQ(all[0].dosPath, c.failure.path);
    EXPECT_EQ(all[0].exitCode, c.failure.code);
    EXPECT_EQ(all[0].advice, c.failure.advice);
  }
}

TEST(Exit, ReportUnwindsWithTheCodeOnceTheFailureIsSaid) {
  Fresh fresh;
  int code = -1;
  try {
    wm::Report(wm::RuntimeFailure(100, "read", "USER.LST", "short read"));
  } catch (const wm::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 100);
  EXPECT_EQ(Fresh::Rows(), std::vector<std::string>{"Runtime error 100 at read USER.LST: short read"});
  ASSERT_EQ(wm::note::All().size(), 1u);
  // At a catch point the same: the failure thrown inside is reported there.
  code = -1;
  try {
    wm::ReportingFailures([] { wm::StopConversion("Error finding MODEM.DAT", "MODEM.DAT"); });
  } catch (const wm::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, wm::kExitStopped);
  ASSERT_EQ(wm::note::All().size(), 2u);
  EXPECT_EQ(wm::note::All()[1].kind, wm::note::Kind::kStop);
}

// A run out of memory and a fault of the program are said by the entry
// point, as they always were: thrown on, nothing said here.
TEST(Exit, OutOfMemoryAndFaultsOfTheProgramGoOnToTheEntryPoint) {
  Fresh fresh;
  Failure memory;
  memory.what = Failure::What::kOutOfMemory;
  memory.code = wm::rte::kOutOfMemory;
  EXPECT_THROW(wm::Reported(memory), std::bad_alloc);
  Failure internal;
  internal.what = Failure::What::kInternal;
  internal.code = wm::kExitInternal;
  internal.text = "vector::at";
  try {
    wm::Reported(internal);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "vector::at");
  }
  EXPECT_TRUE(Fresh::Rows().empty());
  EXPECT_TRUE(wm::note::All().empty());
}

}  // namespace

// With --keep-going a failure of the unit's own source leaves the unit;
// one that every later unit would meet too still ends the run.
TEST(Exit, OnlyAFailureOfTheUnitsOwnSourceLeavesTheUnit) {
  struct Case {
    Failure failure;
    bool leaves;
  };
  auto error = [](int n, const char* op) { return wm::RuntimeFailure(n, op, "MSGS\\A.BRD", "why"); };
  Failure memory;
  memory.what = Failure::What::kOutOfMemory;
  memory.code = wm::rte::kOutOfMemory;
  Failure exit;
  exit.code = wm::kExitInterrupted;
  const Case cases[] = {
      {error(100, "read"), true},
      {error(5, "open"), true},
      {error(5, "read"), true},
      {Failure{Failure::What::kStop, wm::kExitStopped, {}, "A.BRD", "A.BRD: message 2 has a damaged header.", {}, {}}, true},
      {error(101, "read"), false},  // EIO on a target's disk, as ENOSPC
      {error(101, "write"), false},
      {error(5, "create"), false},  // a target directory not writable
      {error(3, "create"), false},  // not there
      {error(5, "write"), false},
      {error(4, "open"), false},    // too many open files
      {error(203, "read"), false},
      {memory, false},
      {exit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.failure.code) + " " + c.failure.operation);
    EXPECT_EQ(wm::LeavesOnlyItsUnit(c.failure), c.leaves);
  }
}

// A unit left: the failure's line as a report writes it, a row that says
// the unit is left, and one notice, of a unit skipped with the failure's
// code, in place of the failure's.
TEST(Exit, AUnitLeftIsSaidAsASkipCarryingTheFailure) {
  Fresh fresh;
  wm::con::Write("Sysop Announcements [2] of [6] msgs");
  wm::ReportLeft(wm::RuntimeFailure(100, "read", "MSGS\\SYSOP.BRD", "short read"), "Message area SYSOP");
  wm::ReportLeft(Failure{Failure::What::kStop, wm::kExitStopped, {}, "MSGS\\NET.BRD",
                         "NET.BRD: message 2 has a damaged header.", "pack the base", {}},
                 "Message area NET");
  EXPECT_EQ(Fresh::Rows(), (std::vector<std::string>{"Sysop Announcements [2] of [6] msgs",
                                                      "Runtime error 100 at read MSGS\\SYSOP.BRD: short read",
                                                      "Message area SYSOP left; the conversion goes on.",
                                                      "Message area NET left; the conversion goes on."}));
  const auto& all = wm::note::All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, wm::note::Kind::kSkipped);
  EXPECT_TRUE(wm::note::LeftUnit(all[0]));
  EXPECT_EQ(all[0].text, "Message area SYSOP left: Runtime error 100 at read MSGS\\SYSOP.BRD: short read");
  EXPECT_EQ(all[0].exitCode, 100);
  EXPECT_EQ(all[0].dosPath, "MSGS\\SYSOP.BRD");
  EXPECT_EQ(all[1].text, "Message area NET left: NET.BRD: message 2 has a damaged header.");
  EXPECT_EQ(all[1].exitCode, wm::kExitStopped);
  EXPECT_EQ(all[1].advice, "pack the base");
}
