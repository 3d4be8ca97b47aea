// A run's part of the files wing begun in one place: the file system it
// chose in use while it lasts, the door's notices going to its sink, and
// nothing of an earlier run's reads or early writeback left; the real file
// system again when it ends.
#include "platform/files/run_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/durable.h"
#include "platform/files/file.h"
#include "platform/files/file_notices.h"
#include "platform/files/rehearsal_file_system.h"
#include "platform/run/file_sink.h"
#include "support/fixture.h"

namespace {

using wm::fs::File;

wm::note::Notice Warning(std::string text) {
  wm::note::Notice n;
  n.text = std::move(text);
  return n;
}

struct Told : wm::note::Sink {
  void Raise(wm::note::Notice n) override { raised.push_back(n.text); }
  void Say(wm::note::Notice n) override { said.push_back(n.text); }
  std::vector<std::string> raised, said;
};

class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
  }
  void TearDown() override {
    wm::fs::SetEarlyWriteback(false);
    wm::fs::SetSink(&wm::RunFileSink());
    wm::dos::SetCurrentDirectory("");
  }
  wmtest::TempDir dir;
};

TEST_F(RunFilesTest, ARunBeginsAfreshWithItsFileSystemAndEndsOnTheRealOne) {
  wmtest::WriteFile(dir / "USERS.DAT", {1, 2, 3});
  File::Open("users.dat").Close();
  const std::optional<wm::fs::FileId> users = wm::fs::IdentityOf("users.dat");
  ASSERT_TRUE(users);
  ASSERT_TRUE(wm::fs::ReadThisRun(*users));
  wm::fs::SetEarlyWriteback(true);
  Told sink;
  {
    const wm::fs::RunFiles files(wm::fs::RehearsalFiles(), sink);
    EXPECT_EQ(&files.Chosen(), &wm::fs::RehearsalFiles());
    EXPECT_FALSE(wm::fs::ReadThisRun(*users)) << "a read of the run before";
    EXPECT_FALSE(wm::fs::EarlyWriteback());
    EXPECT_TRUE(wm::fs::Rehearsing());
    File::Create("NEW.DAT").Close();
    EXPECT_FALSE(wmtest::Exists(dir / "NEW.DAT")) << "the rehearsal writes nothing on disk";
    wm::fs::Raise(Warning("raised"));
    wm::fs::Say(Warning("said"));
  }
  EXPECT_EQ(sink.raised, std::vector<std::string>{"raised"});
  EXPECT_EQ(sink.said, std::vector<std::string>{"said"});
  EXPECT_FALSE(wm::fs::Rehearsing());
  File::Create("NEW.DAT").Close();
  EXPECT_TRUE(wmtest::Exists(dir / "NEW.DAT"));
}

}  // namespace
