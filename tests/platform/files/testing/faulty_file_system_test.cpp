// The file system that fails a chosen operation, over the real one and the
// rehearsal's alike: the same operations counted, the same failures, and
// in a rehearsal still nothing on disk.
#include "platform/files/testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/rehearsal_store.h"
#include "platform/run/exit.h"
#include "support/file_systems.h"
#include "support/fixture.h"

namespace {

using wm::fs::FaultKind;
using wm::fs::File;
using wmtest::Bytes;

class FaultyFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    wmtest::FreshDoorIn(dir.path());
    wmtest::WriteFile(dir / "IN.DAT", Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    wmtest::UseRehearsal(GetParam());
  }
  void TearDown() override {
    wmtest::UseRehearsal(false);
    wm::fs::ResetOperationCount();
    wm::dos::SetCurrentDirectory("");
  }

  // Runs `body`, its failure reported as the run reports it; the line its
  // runtime error wrote, or "" when it returned.
  template <class F>
  std::string FailureOf(F body) {
    try {
      wm::ReportingFailures(body);
    } catch (const wm::ProgramExit&) {
      const wm::Screen& s = wm::con::ScreenModel();
      for (int r = 25; r >= 1; --r)
        if (!s.RowText(r).empty()) return s.RowText(r);
    }
    return "";
  }

  wmtest::TempDir dir;
};

// Eight operations of the door, one after another.
void EightOperations() {
  File out = File::Create("out.dat", 2);  // 1
  out.Write("ab", 2);                     // 2
  out.Close();                            // 3
  File in = File::Open("in.dat", 4);      // 4
  in.SizeBytes();                         // 5
  in.SeekRecord(1);                       // 6
  Bytes rec(4);
  in.ReadRecord(rec.data());  // 7
  in.Close();                 // 8
}

TEST_P(FaultyFiles, TheNthOperationFailsAsItsKindSays) {
  EightOperations();
  EXPECT_EQ(wm::fs::OperationCount(), 8u);
  EXPECT_EQ(wmtest::Exists(dir / "OUT.DAT"), !GetParam());

  struct Case {
    std::uint64_t nth;
    FaultKind kind;
    const char* line;
  };
  const Case cases[] = {
      {1, FaultKind::FailOpen, "Runtime error 5 at create out.dat: Permission denied"},
      {1, FaultKind::DiskFull, "Runtime error 101 at create out.dat: No space left on device"},
      {2, FaultKind::ShortRead, "Runtime error 101 at write out.dat: No space left on device"},
      {3, FaultKind::FailOpen, "Runtime error 101 at close out.dat: No space left on device"},
      {4, FaultKind::FailOpen, "Runtime error 5 at open in.dat: Permission denied"},
      {5, FaultKind::DiskFull, "Runtime error 101 at size in.dat: Input/output error"},
      {6, FaultKind::DiskFull, "Runtime error 5 at seek in.dat: Invalid argument"},
      {7, FaultKind::DiskFull, "Runtime error 100 at read in.dat: short read"},
      {8, FaultKind::ShortRead, "Runtime error 101 at close in.dat: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    wm::ResetConsole();
    wm::fs::ResetOperationCount();
    wm::fs::InjectFault(c.nth, c.kind);
    EXPECT_EQ(FailureOf(EightOperations), c.line);
    EXPECT_EQ(wm::fs::OperationCount(), c.nth) << "the run went on past the failure";
  }
  if (GetParam()) {
    EXPECT_FALSE(wmtest::Exists(dir / "OUT.DAT")) << "a rehearsal wrote to the disk";
  }
}

// A replacement counts its start, its writes, its commit and its close;
// the conversion's rename over the old file is one more, which a rehearsal
// has not. A commit that fails leaves the old file as it was, on disk and
// in the store.
TEST_P(FaultyFiles, AReplacementCountsItsRenameWhereThereIsOne) {
  const bool rehearsal = GetParam();
  auto replace = [] {
    wm::fs::Replacement r("in.dat", 1);
    r.Target().Write("new", 3);
    r.Commit();
  };
  replace();
  const std::uint64_t operations = rehearsal ? 4 : 5;
  EXPECT_EQ(wm::fs::OperationCount(), operations);
  wmtest::UseRehearsal(rehearsal);  // the store empty again
  wmtest::WriteFile(dir / "IN.DAT", Bytes{1, 2, 3, 4, 5, 6, 7, 8});

  wm::fs::ResetOperationCount();
  wm::fs::InjectFault(3, FaultKind::DiskFull);
  EXPECT_EQ(FailureOf(replace), "Runtime error 101 at write in.dat (its new version): No space left on device");
  if (!rehearsal) {
    wm::fs::ResetOperationCount();
    wm::fs::InjectFault(5, FaultKind::DiskFull);
    EXPECT_EQ(FailureOf(replace), "Runtime error 101 at close in.dat (its new version): Input/output error");
  }
  EXPECT_EQ(wmtest::ReadFile(dir / "IN.DAT"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"IN.DAT"})) << "a temporary was left";
  if (rehearsal) {
    EXPECT_FALSE(wm::fs::rehearsal::Look(dir.path(), "IN.DAT").has_value());
  }
}

// A fault by file name strikes the first read or write of that file that
// covers the byte, whichever file system is in use.
TEST_P(FaultyFiles, AFaultByNameStrikesTheByteItNames) {
  File in = File::Open("in.dat", 2);
  wm::fs::InjectFileFault("IN.DAT", FaultKind::ShortRead, 5);
  Bytes rec(2);
  in.ReadRecord(rec.data());  // bytes 0 and 1
  in.ReadRecord(rec.data());  // 2 and 3
  EXPECT_EQ(FailureOf([&] { in.ReadRecord(rec.data()); }), "Runtime error 100 at read in.dat: short read");
  in.ReadRecord(rec.data());  // once only, the same record again
  EXPECT_EQ(rec, (Bytes{5, 6}));
  wm::fs::InjectFileFault("", FaultKind::ShortRead);
}

// A create or a probed open planned ahead is counted when it is planned,
// where a sequential run makes it; chosen, by count or by name, it fails
// when it is made, on another thread, as the unplanned one does; over
// either file system, each of which splits a create or open in two.
TEST_P(FaultyFiles, APlannedFileIsCountedWhenPlannedAndFailsWhereItIsMade) {
  struct Case {
    bool create;
    bool byName;  // else the first operation, by count
    FaultKind kind;
    const char* line;  // of a create; a probed open that fails finds no file
  };
  const Case cases[] = {
      {true, false, FaultKind::FailOpen, "Runtime error 5 at create out.dat: Permission denied"},
      {true, false, FaultKind::DiskFull, "Runtime error 101 at create out.dat: No space left on device"},
      {true, true, FaultKind::FailOpen, "Runtime error 5 at create out.dat: Permission denied"},
      {false, false, FaultKind::FailOpen, ""},
      {false, false, FaultKind::DiskFull, ""},
      {false, true, FaultKind::FailOpen, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.create ? "create" : "open") << (c.byName ? " by name " : " by count ")
                                    << int(c.kind));
    wm::ResetConsole();
    wm::fs::ResetOperationCount();
    if (c.byName) wm::fs::InjectFileFault(c.create ? "OUT.DAT" : "IN.DAT", c.kind);
    else wm::fs::InjectFault(1, c.kind);
    const File::Planned p = c.create ? File::PlanCreate("out.dat") : File::PlanOpen("in.dat");
    EXPECT_EQ(wm::fs::OperationCount(), 1u);
    // Made on another thread, its failure brought back to this one.
    std::exception_ptr failure;
    std::optional<File> opened;
    File::OpenFailure why;
    auto make = [&] {
      try {
        if (c.create) File::Create(p, 1).Close();
        else opened = File::TryOpen(p, 1, &why);
      } catch (...) {
        failure = std::current_exception();
      }
    };
    std::thread(make).join();
    EXPECT_EQ(FailureOf([&] {
                if (failure) std::rethrow_exception(failure);
              }),
              c.line);
    if (!c.create) {
      EXPECT_FALSE(opened.has_value());
      EXPECT_EQ(why.sysError, c.kind == FaultKind::DiskFull ? ENOSPC : EACCES);
    }
    EXPECT_FALSE(wm::fs::FileFaultArmed());
    // Struck once: made again, the file is there.
    wm::fs::ResetOperationCount();
    if (c.create) File::Create(File::PlanCreate("out.dat"), 1).Close();
    else EXPECT_TRUE(File::TryOpen(File::PlanOpen("in.dat"), 1, &why).has_value());
  }
}

// Every create, open, read and write is noted, from whichever thread, a
// read or a write by the byte it starts at, a planned create when planned.
TEST_P(FaultyFiles, NotesEachOpenCreateAndWriteFromEveryThread) {
  wm::fs::StartNoting();
  std::thread([] {
    File out = File::Create(File::PlanCreate("out.dat"), 2);
    out.Write("ab", 2);
    out.Write("", 0);
    out.Write("cd", 2);
    out.Close();
  }).join();
  {
    File in = File::Open("in.dat", 4);
    Bytes rec(4);
    in.SeekRecord(1);
    in.ReadRecord(rec.data());
    in.Close();
  }
  const std::vector<wm::fs::NotedOperation> expected = {
      {FaultKind::FailOpen, "out.dat", 0, true},
      {FaultKind::DiskFull, "out.dat", 0},
      {FaultKind::DiskFull, "out.dat", 2},
      {FaultKind::FailOpen, "in.dat", 0},
      {FaultKind::ShortRead, "in.dat", 4},
  };
  EXPECT_EQ(wm::fs::TakeNoted(), expected);
  File::Open("in.dat", 4).Close();
  EXPECT_TRUE(wm::fs::TakeNoted().empty()) << "noted after it was taken";
}

INSTANTIATE_TEST_SUITE_P(EitherFileSystem, FaultyFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Rehearsal" : "Real"; });

}  // namespace
