// The file door's rehearsal mode: real files are read as ever, nothing on
// disk changes, and what the rehearsal would have written reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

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
namespace store = wm::fs::rehearsal;
constexpr std::int64_t kPiece = std::int64_t(store::Pieces::kPiece);

// Bytes that differ from write to write and from place to place.
Bytes Pattern(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed * 37 + i * 11 + (i >> 8));
  return b;
}

store::Entry NewEntry(const std::string& name) {
  store::Entry e;
  e.dosPath = name;
  return e;
}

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

// Beyond the budget the files written first keep their bytes: the file
// that no longer fits gives up its own, and reads back as zeros with a
// warning that it is not checked.
TEST_F(FileRehearsal, TheFilesWrittenFirstKeepTheirBytes) {
  const Bytes first(3 << 20, 'a');
  const Bytes second(3 << 20, 'b');
  File::Create("FIRST.DAT").Write(first.data(), first.size());  // closed at once
  {
    File f = File::Create("SECOND.DAT");
    f.Write(second.data(), second.size());
    f.Close();
  }
  File old = File::Open("FIRST.DAT");
  Bytes got(16);
  old.SeekByte(std::int64_t(first.size()) - 16);
  EXPECT_EQ(old.ReadSome(got.data(), got.size()), 16u);
  EXPECT_EQ(got, Bytes(16, 'a'));
  EXPECT_TRUE(wm::note::All().empty());

  File back = File::Open("SECOND.DAT");
  EXPECT_EQ(back.SizeBytes(), std::int64_t(second.size()));
  EXPECT_EQ(back.ReadSome(got.data(), got.size()), 16u);
  EXPECT_EQ(got, Bytes(16, 0));
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kWarning);
  EXPECT_NE(wm::note::All()[0].text.find("SECOND.DAT"), std::string::npos);
}

// The store keeps a file in pieces: writes and reads that cross their
// borders, writes out of order and over one another, and the parts never
// written, which read as zeros. Each case is checked against a plain copy.
TEST_F(FileRehearsal, TheStoreReadsBackWritesAcrossItsPieces) {
  struct Write {
    std::int64_t at;
    std::size_t n;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
  };
  const std::vector<Case> cases = {
      {"within the first piece", {{0, 100}, {10, 5}}},
      {"straddling one border", {{kPiece - 5, 10}}},
      {"the last byte of a piece, then the first of the next", {{kPiece - 1, 1}, {kPiece, 1}}},
      {"one write over three pieces", {{kPiece - 1, std::size_t(kPiece) + 2}}},
      {"records of 1000 bytes out of order", {{70000, 1000}, {3000, 1000}, {65000, 1000}, {66000, 1000}, {0, 1000}}},
      {"a hole of whole pieces", {{0, 10}, {5 * kPiece + 7, 3}}},
      {"starting past the beginning", {{2 * kPiece + 100, 50}}},
      {"over what is there, across a border", {{kPiece - 300, 600}, {kPiece - 100, 200}, {kPiece - 400, 150}}},
  };
  int seed = 0;
  for (const Case& c : cases) {
    store::Reset();
    store::Entry& e = store::Start(dir.path(), "PIECES.DAT", NewEntry("PIECES.DAT"));
    Bytes model;
    std::set<std::int64_t> touched;
    for (const Write& w : c.writes) {
      const Bytes data = Pattern(w.n, ++seed);
      store::Write(e, data.data(), data.size(), w.at);
      if (model.size() < std::size_t(w.at) + w.n) model.resize(std::size_t(w.at) + w.n, 0);
      std::copy(data.begin(), data.end(), model.begin() + w.at);
      for (std::int64_t k = w.at / kPiece; k <= (w.at + std::int64_t(w.n) - 1) / kPiece; ++k) touched.insert(k);
    }
    EXPECT_EQ(e.size, std::int64_t(model.size())) << c.what;
    EXPECT_TRUE(e.kept) << c.what;
    EXPECT_EQ(store::KeptBytes(), touched.size() * std::size_t(kPiece)) << c.what;

    // In one read, and in reads of an odd size that fall across the borders.
    Bytes whole(model.size() + 10, 0xee);
    EXPECT_EQ(store::Read(e, whole.data(), whole.size(), 0), model.size()) << c.what;
    whole.resize(model.size());
    EXPECT_EQ(whole, model) << c.what;
    Bytes pieces;
    Bytes part(777);
    for (std::int64_t at = 0;; at += std::int64_t(part.size())) {
      const std::size_t got = store::Read(e, part.data(), part.size(), at);
      if (got == 0) break;
      pieces.insert(pieces.end(), part.begin(), part.begin() + std::ptrdiff_t(got));
    }
    EXPECT_EQ(pieces, model) << c.what;
    EXPECT_TRUE(wm::note::All().empty()) << c.what;
  }
}

// Twins of one file write their own ranges of records, from threads and
// from the last record back, as the workers do; the file reads back whole.
TEST_F(FileRehearsal, TwinsWriteTheirRangesOfOneFile) {
  constexpr std::size_t kRecord = 1000;  // not a divisor of a piece
  constexpr int kRecords = 600;
  constexpr int kTwins = 4;
  File f = File::Create("SHARED.DAT", kRecord);
  std::vector<File> twins;
  for (int t = 0; t < kTwins; ++t) twins.push_back(f.Twin());
  std::vector<std::thread> threads;
  for (int t = 0; t < kTwins; ++t)
    threads.emplace_back([&twins, t] {
      const int first = t * kRecords / kTwins;
      const int last = (t + 1) * kRecords / kTwins;
      for (int k = last - 1; k >= first; --k) {
        twins[std::size_t(t)].SeekRecord(k);
        twins[std::size_t(t)].WriteRecord(Pattern(kRecord, k).data());
      }
      twins[std::size_t(t)].Close();
    });
  for (std::thread& th : threads) th.join();
  f.Close();

  File back = File::Open("SHARED.DAT", kRecord);
  ASSERT_EQ(back.SizeRecords(), kRecords);
  Bytes rec(kRecord);
  for (int k = 0; k < kRecords; ++k) {
    back.ReadRecord(rec.data());
    ASSERT_EQ(rec, Pattern(kRecord, k)) << "record " << k;
  }
  EXPECT_TRUE(wm::note::All().empty());
}

// Whatever the files and their order, the bytes kept stay within the
// budget, counted as the pieces the entries hold; once a file has given up
// its bytes, a file that holds none keeps none, and those kept before keep
// theirs.
TEST_F(FileRehearsal, TheBytesKeptNeverExceedTheBudget) {
  constexpr int kFiles = 5;
  std::vector<store::Entry*> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::string("F") + char('0' + i) + ".DAT";
    files.push_back(&store::Start(dir.path(), name, NewEntry(name)));
    store::Attach(*files.back());
  }
  const Bytes block = Pattern(48 << 10, 1);  // not a whole piece
  std::vector<std::int64_t> next(kFiles, 0);
  int dropped = 0;
  for (int step = 0; step < 400; ++step) {
    const int i = (step * 3 + step / 7) % kFiles;
    store::Entry& e = *files[std::size_t(i)];
    // Now and then a write back into what is there, else at the end.
    const std::int64_t at = step % 5 == 4 ? next[std::size_t(i)] / 2 : next[std::size_t(i)];
    const bool wasKept = e.kept;
    store::Write(e, block.data(), block.size(), at);
    next[std::size_t(i)] = std::max(next[std::size_t(i)], at + std::int64_t(block.size()));
    if (step == 60) store::Detach(*files[0]);  // closed early, with its bytes
    if (step == 200) store::Detach(*files[1]);

    ASSERT_LE(store::KeptBytes(), store::kKeptBudget) << "step " << step;
    std::size_t held = 0;
    for (const store::Entry* w : store::Written()) held += w->bytes.Allocated();
    ASSERT_EQ(store::KeptBytes(), held) << "step " << step;
    if (wasKept && !e.kept) ++dropped;
    if (dropped > 0) {
      // No file gains bytes after the budget is spent.
      for (const store::Entry* w : store::Written()) {
        if (!w->kept) {
          EXPECT_EQ(w->bytes.Allocated(), 0u) << w->dosPath << " step " << step;
        }
      }
    }
    EXPECT_EQ(e.size, next[std::size_t(i)]);
  }
  EXPECT_GT(dropped, 0);  // the budget was reached
  int keptFiles = 0;
  for (const store::Entry* w : files) keptFiles += w->kept ? 1 : 0;
  EXPECT_GT(keptFiles, 0);  // the first ones keep theirs
  EXPECT_LT(keptFiles, kFiles);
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

// The files read are known by device and inode, numbers the system gives
// again once a file's last name is gone. A file the run itself replaces or
// removes is forgotten then, so that a file made later with its number is
// never taken for one read; one that keeps another name stays read, and
// truncating it through that name is the notice still.
TEST_F(FileRehearsal, AFileWhoseLastNameTheRunRemovesIsNoLongerOneRead) {
  wm::fs::SetRehearsal(false);
  auto read = [](const std::string& name) {
    File f = File::Open(name);
    Bytes b(4);
    f.ReadSome(b.data(), b.size());
    f.Close();
    return *wm::fs::IdentityOf(name);
  };
  auto replace = [](const std::string& name) {
    wm::fs::Replacement r(name, 1);
    const std::uint8_t b[2] = {1, 2};
    r.Target().Write(b, 2);
    r.Commit();
  };

  // Replaced in place.
  wmtest::WriteFile(dir / "GAMES.DIR", Bytes(146, 'g'));
  const wm::fs::FileId games = read("games.dir");
  ASSERT_TRUE(wm::fs::ReadThisRun(games));
  replace("GAMES.DIR");
  EXPECT_FALSE(wm::fs::ReadThisRun(games));

  // Made by the run, read back, then removed as a failure's undo.
  File made = File::Create("MBASES.DAT");
  const std::uint8_t rec[3] = {7, 7, 7};
  made.Write(rec, 3);
  const File::Created how = made.HowCreated();
  made.Close();
  ASSERT_TRUE(how.fresh);
  const wm::fs::FileId mbases = read("mbases.dat");
  ASSERT_TRUE(wm::fs::ReadThisRun(mbases));
  wm::fs::UndoCreate(how);
  ASSERT_FALSE(wmtest::Exists(dir / "MBASES.DAT"));
  EXPECT_FALSE(wm::fs::ReadThisRun(mbases));

  // Replaced under one name, kept under another (a hard link).
  wmtest::WriteFile(dir / "GFX.DIR", Bytes(146, 'x'));
  ASSERT_EQ(::link((dir / "GFX.DIR").c_str(), (dir / "GFX.OLD").c_str()), 0);
  const wm::fs::FileId gfx = read("gfx.dir");
  replace("GFX.DIR");
  EXPECT_TRUE(wm::fs::ReadThisRun(gfx));
  ASSERT_EQ(wm::fs::IdentityOf("GFX.OLD"), gfx);
  wm::note::Reset();
  File::Create("GFX.OLD").Close();
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kInPlace);
  EXPECT_EQ(wm::note::All()[0].hostPath, dir / "GFX.OLD");
}

}  // namespace
