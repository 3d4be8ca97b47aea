// The file door's rehearsal mode: real files are read as ever, nothing on
// disk changes, and what the rehearsal would have written reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/face.h"
#include "platform/file.h"
#include "platform/notices.h"
#include "platform/rehearsal_store.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wm::fs::File;
using wmtest::Bytes;

class FileRehearsal : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::ResetConsole();
    wm::note::Reset();
    wm::fs::ForgetReads();
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
    wm::fs::SetRehearsal(true);
  }
  void TearDown() override {
    wm::fs::SetRehearsal(false);
    wm::note::Reset();
    wm::dos::SetCurrentDirectory("");
  }

  wmtest::TempDir dir;
};

TEST_F(FileRehearsal, WritesNothingAndReadsBackWhatItWouldHaveWritten) {
  wmtest::MakeDirs(dir / "data");
  wmtest::WriteFile(dir / "data/OLD.DAT", Bytes(10, 'o'));
  {
    File f = File::Create("data\\new.dat", 4);
    const Bytes rec = {1, 2, 3, 4};
    f.WriteRecord(rec.data());
    f.WriteRecord(rec.data());
    f.Close();
    File g = File::Create("data\\old.dat");
    g.Write("xy", 2);
    g.Close();
  }
  EXPECT_EQ(wmtest::ListDir(dir / "data"), std::vector<std::string>{"OLD.DAT"});
  EXPECT_EQ(wmtest::ReadFile(dir / "data/OLD.DAT"), Bytes(10, 'o'));

  // Opened again, under any spelling, the files are what the conversion
  // would find there.
  std::optional<File> back = File::TryOpen("DATA\\NEW.DAT", 4);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->SizeRecords(), 2);
  Bytes rec(4);
  back->SeekRecord(1);
  back->ReadRecord(rec.data());
  EXPECT_EQ(rec, (Bytes{1, 2, 3, 4}));
  File old = File::Open("data\\OLD.DAT");
  Bytes two(2);
  EXPECT_EQ(old.ReadSome(two.data(), 2), 2u);
  EXPECT_EQ(two, (Bytes{'x', 'y'}));
  EXPECT_TRUE(old.AtEnd());

  // The store's account: the new file and the one that existed before.
  const auto written = wm::fs::rehearsal::Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]->size, 8);
  EXPECT_FALSE(written[0]->existed);
  EXPECT_TRUE(written[1]->existed);
  EXPECT_EQ(written[1]->oldSize, 10);
  EXPECT_EQ(written[1]->size, 2);
}

TEST_F(FileRehearsal, ACreateMeetsWhatARealOneWouldMeet) {
  wmtest::MakeDirs(dir / "data");
  EXPECT_EQ(wmtest::RunStep([] { File::Create("nowhere\\X.DAT"); }), 3);
  EXPECT_EQ(wmtest::RunStep([] { File::Create("data"); }), 5);  // a directory
  EXPECT_TRUE(wmtest::ListDir(dir.path()) == std::vector<std::string>{"data"});
  ASSERT_FALSE(wm::note::All().empty());
  EXPECT_EQ(wm::note::All().back().kind, wm::note::Kind::kRuntimeError);
}

TEST_F(FileRehearsal, AReplacementLeavesTheFileAndNoTemporary) {
  wmtest::WriteFile(dir / "CONFIG.DAT", Bytes(6, 'c'));
  struct stat before {};
  ASSERT_EQ(stat((dir / "CONFIG.DAT").c_str(), &before), 0);
  {
    wm::fs::Replacement r("config.dat", 1);
    r.Target().Write("new", 3);
    r.Commit();
  }
  EXPECT_EQ(wmtest::ReadFile(dir / "CONFIG.DAT"), Bytes(6, 'c'));
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{"CONFIG.DAT"});
  struct stat after {};
  ASSERT_EQ(stat((dir / "CONFIG.DAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  File back = File::Open("CONFIG.DAT");
  EXPECT_EQ(back.SizeRecords(), 3);
}

TEST_F(FileRehearsal, BeyondItsBudgetTheStoreKeepsTheSizeOnly) {
  const Bytes block(1 << 20, 'b');
  {
    File f = File::Create("BIG.DAT");
    for (int k = 0; k < 6; ++k) f.Write(block.data(), block.size());
    f.Close();
  }
  EXPECT_FALSE(wmtest::Exists(dir / "BIG.DAT"));
  File back = File::Open("BIG.DAT");
  EXPECT_EQ(back.SizeRecords(), 6 << 20);
  const auto written = wm::fs::rehearsal::Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_FALSE(written[0]->kept);
}

// Beyond the budget the closed files give up their bytes first: the file
// being written keeps its own, and a closed one read back later reads as
// zeros with a warning that it is not checked.
TEST_F(FileRehearsal, ClosedFilesGiveUpTheirBytesBeforeAnOpenOne) {
  const Bytes first(3 << 20, 'a');
  const Bytes second(3 << 20, 'b');
  File::Create("FIRST.DAT").Write(first.data(), first.size());  // closed at once
  {
    File f = File::Create("SECOND.DAT");
    f.Write(second.data(), second.size());
    f.Close();
  }
  File back = File::Open("SECOND.DAT");
  Bytes got(16);
  back.SeekByte(std::int64_t(second.size()) - 16);
  EXPECT_EQ(back.ReadSome(got.data(), got.size()), 16u);
  EXPECT_EQ(got, Bytes(16, 'b'));
  EXPECT_TRUE(wm::note::All().empty());

  File old = File::Open("FIRST.DAT");
  EXPECT_EQ(old.ReadSome(got.data(), got.size()), 16u);
  EXPECT_EQ(got, Bytes(16, 0));
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kWarning);
  EXPECT_NE(wm::note::All()[0].text.find("FIRST.DAT"), std::string::npos);
}

// In both modes: a create that truncates a file the run has read is a
// source rewritten in place, said once.
TEST_F(FileRehearsal, TruncatingAFileTheRunReadIsANotice) {
  wmtest::WriteFile(dir / "NETWORK.DAT", Bytes(5, 'n'));
  for (bool rehearsing : {true, false}) {
    wm::fs::SetRehearsal(rehearsing);
    wm::note::Reset();
    wm::fs::ForgetReads();
    File::Open("network.dat").Close();
    File::Create("NETWORK.DAT").Close();
    ASSERT_EQ(wm::note::All().size(), 1u) << rehearsing;
    EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kInPlace);
    EXPECT_EQ(wm::note::All()[0].hostPath, dir / "NETWORK.DAT");
  }
}

}  // namespace
