// The durable end: one sync for each file system the run created files on,
// none for replacements (on disk at their commit) or a rehearsal, and a
// failed sync ends as a failed write.
#include "platform/files/durable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/file_systems.h"
#include "support/fixture.h"

namespace {

using wm::fs::File;
using wmtest::TempDir;

struct Sync {
  std::uint64_t device;
  std::string dir;
};

std::uint64_t DeviceOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
  return std::uint64_t(st.st_dev);
}

class DurableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wmtest::FreshDoorIn(dir.path());
    wm::fs::ForgetWrittenFileSystems();
    wm::fs::SetSyncObserver([this](std::uint64_t d, const std::string& h) { syncs.push_back({d, h}); });
    wmtest::MakeDirs(dir / "A/SUB");
    wmtest::MakeDirs(dir / "B");
  }
  void TearDown() override {
    wm::fs::SetSyncObserver(nullptr);
    wm::fs::SetSyncCall(nullptr);
    wmtest::UseRehearsal(false);
    wm::fs::ForgetWrittenFileSystems();
    wm::fs::ResetOperationCount();
    wm::dos::SetCurrentDirectory("");
  }
  static void CreateAndClose(const char* dos) {
    File f = File::Create(dos);
    f.Write("x", 1);
    f.Close();
  }
  // Runs the sync, its failure reported as the run reports it, and returns
  // the exit code it ends with (-1: it returned).
  static int SyncExitCode() {
    try {
      wm::ReportingFailures(wm::fs::SyncWrittenFileSystems);
    } catch (const wm::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  TempDir dir;
  std::vector<Sync> syncs;
};

// Files created in three directories of one file system, one replaced, and
// a second file system that another directory stands for: each file system
// is synced once, through the directory it was first written in, and a
// sync forgets them.
TEST_F(DurableTest, EachWrittenFileSystemIsSyncedOnce) {
  {
    wm::fs::Replacement r("B\\NEW.DAT", 1);
    r.Target().Write("y", 1);
    r.Commit();
  }
  EXPECT_EQ(SyncExitCode(), -1);
  EXPECT_TRUE(syncs.empty()) << "a replacement, on disk at its commit, was recorded";

  CreateAndClose("A\\ONE.DAT");
  CreateAndClose("A\\SUB\\TWO.DAT");
  CreateAndClose("B\\THREE.DAT");
  CreateAndClose("A\\ONE.DAT");  // truncated and written again
  {
    wm::fs::Replacement r("B\\FOUR.DAT", 1);
    r.Target().Write("y", 1);
    r.Commit();
  }
  const std::uint64_t real = DeviceOf(dir / "A");
  const std::uint64_t other = real + 1;
  wm::fs::NoteWrittenFileSystem(other, dir / "B", "B\\FIVE.DAT");
  wm::fs::NoteWrittenFileSystem(other, dir / "A", "A\\SIX.DAT");

  const std::uint64_t before = wm::fs::OperationCount();
  EXPECT_EQ(SyncExitCode(), -1);
  EXPECT_EQ(wm::fs::OperationCount() - before, 2u) << "one file operation per file system";
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].device, real);
  EXPECT_EQ(syncs[0].dir, dir / "A");
  EXPECT_EQ(syncs[1].device, other);
  EXPECT_EQ(syncs[1].dir, dir / "B");

  syncs.clear();
  EXPECT_EQ(SyncExitCode(), -1);
  EXPECT_TRUE(syncs.empty()) << "synced again";
}

// A rehearsal records nothing, and a sync during one writes nothing out.
TEST_F(DurableTest, ARehearsalNeitherRecordsNorSyncs) {
  wmtest::UseRehearsal(true);
  CreateAndClose("A\\ONE.DAT");
  EXPECT_EQ(SyncExitCode(), -1);
  wmtest::UseRehearsal(false);
  EXPECT_EQ(SyncExitCode(), -1);
  EXPECT_TRUE(syncs.empty()) << "a rehearsed create was recorded";

  CreateAndClose("A\\ONE.DAT");
  wmtest::UseRehearsal(true);
  EXPECT_EQ(SyncExitCode(), -1);
  EXPECT_TRUE(syncs.empty()) << "synced in a rehearsal";
}

// A sync that fails, injected as any other file operation or given by the
// system, is the runtime error of a failed write on the directory, with
// the program's mapping of the error.
TEST_F(DurableTest, AFailedSyncIsARuntimeErrorOnTheDirectory) {
  struct Case {
    int err;  // 0: an injected fault
    int number;
    const char* reason;
  };
  static int g_err;
  const Case cases[] = {
      {0, 101, "Input/output error"},
      {EIO, 101, "Input/output error"},
      {ENOSPC, 101, "No space left on device"},
      {EFBIG, 101, "File too large"},
      {EBADF, 5, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    CreateAndClose("A\\SUB\\ONE.DAT");
    if (c.err == 0) {
      wm::fs::SetSyncCall(nullptr);
      wm::fs::InjectFault(1, wm::fs::FaultKind::DiskFull);
    } else {
      g_err = c.err;
      wm::fs::SetSyncCall([](int) {
        errno = g_err;
        return -1;
      });
    }
    EXPECT_EQ(SyncExitCode(), c.number);
    const wm::Screen& s = wm::con::ScreenModel();
    std::string last;
    for (int r = 25; r >= 1 && last.empty(); --r) last = s.RowText(r);
    EXPECT_EQ(last, "Runtime error " + std::to_string(c.number) + " at sync A\\SUB\\: " + c.reason);
    syncs.clear();
    EXPECT_EQ(SyncExitCode(), -1);
    EXPECT_TRUE(syncs.empty()) << "a failed sync left its file systems recorded";
  }
}

}  // namespace
