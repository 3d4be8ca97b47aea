// The file door's rehearsal mode: real files are read as ever, nothing on
// disk changes, and what the rehearsal would have written reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "platform/files/rehearsal_store.h"
#include "support/fresh_notices.h"
#include "support/file_systems.h"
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
    wm::fs::ForgetReads();
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
    // What the store spills goes where the test can look.
    const char* was = std::getenv("TMPDIR");
    if (was) oldTmp = was;
    hadTmp = was != nullptr;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    wmtest::UseRehearsal(true);
  }
  void TearDown() override {
    wmtest::UseRehearsal(false);
    wm::fs::SetRehearsalMemoryBudget(0);
    if (hadTmp)
      setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    wm::dos::SetCurrentDirectory("");
  }

  wmtest::FreshNotices notices;
  wmtest::TempDir dir;
  wmtest::TempDir tmp;
  std::string oldTmp;
  bool hadTmp = false;
};

// The files this process has open that are in `dir` and have no name.
std::size_t UnlinkedFilesOpenIn(const std::string& dir) {
  std::size_t n = 0;
  for (const std::string& fd : wmtest::ListDir("/proc/self/fd")) {
    char to[4096];
    const ssize_t len = readlink(("/proc/self/fd/" + fd).c_str(), to, sizeof to - 1);
    if (len <= 0) continue;
    const std::string link(to, std::size_t(len));
    const std::string deleted = " (deleted)";
    if (link.rfind(dir + "/", 0) == 0 && link.size() > deleted.size() &&
        link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
      ++n;
  }
  return n;
}

Bytes ReadAll(File& f) {
  Bytes all(std::size_t(f.SizeBytes()));
  all.resize(f.ReadSome(all.data(), all.size()));
  return all;
}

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

// A target that is a symbolic link leading nowhere: the create makes the
// file the link names, so it meets what that file's directory holds for it.
// The rehearsal ends (or goes on) where the real create does.
TEST_F(FileRehearsal, ACreateThroughALinkThatLeadsNowhereMeetsWhatARealOneWould) {
  struct Case {
    const char* what;
    const char* to;  // where TARGET.DAT points
  };
  const Case cases[] = {
      {"a file not there in a directory that is", "out/NEW.DAT"},
      {"a directory not there", "gone/NEW.DAT"},
      {"a plain file in the way of the directory", "plain/NEW.DAT"},
      {"a link to itself", "TARGET.DAT"},
      {"a link to a link not there", "HOP.DAT"},
  };
  for (const Case& c : cases) {
    wmtest::TempDir root;
    wmtest::MakeDirs(root / "data");
    wmtest::MakeDirs(root / "out");
    wmtest::WriteFile(root / "plain", Bytes(3, 'p'));
    ASSERT_EQ(symlink(c.to, (root / "data/TARGET.DAT").c_str()), 0);
    ASSERT_EQ(symlink("gone/HOP.DAT", (root / "data/HOP.DAT").c_str()), 0);
    wm::dos::SetCurrentDirectory(root / "data");
    wm::dos::ForgetCache();
    const int rehearsed = wmtest::RunStep([] { File::Create("TARGET.DAT").Close(); });
    EXPECT_TRUE(wmtest::ListDir(root / "out").empty()) << c.what;
    wmtest::UseRehearsal(false);
    wm::dos::ForgetCache();
    const int real = wmtest::RunStep([] { File::Create("TARGET.DAT").Close(); });
    wmtest::UseRehearsal(true);
    EXPECT_EQ(rehearsed, real) << c.what;
  }
  wm::dos::SetCurrentDirectory(dir.path());
}

// A file the rehearsal made shares its file key with a link to it that
// leads nowhere on disk, as the file the conversion made would: units that
// write it through either name wait for each other alike.
TEST_F(FileRehearsal, AFileItMadeSharesItsKeyWithALinkToIt) {
  wmtest::MakeDirs(dir / "msgs");
  ASSERT_EQ(symlink("GENERAL.DAT", (dir / "msgs/SYSOP.HDR").c_str()), 0);
  auto shared = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& k : a)
      if (std::find(b.begin(), b.end(), k) != b.end()) return true;
    return false;
  };
  EXPECT_FALSE(shared(wm::fs::KeysOf("msgs\\SYSOP.HDR"), wm::fs::KeysOf("msgs\\GENERAL.DAT")));
  File made = File::Create("msgs\\GENERAL.DAT");
  EXPECT_TRUE(shared(wm::fs::KeysOf("msgs\\SYSOP.HDR"), wm::fs::KeysOf("msgs\\GENERAL.DAT")));
  made.Close();
  EXPECT_TRUE(wmtest::ListDir(dir / "msgs") == std::vector<std::string>{"SYSOP.HDR"});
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

// Beyond its memory the store keeps a file's bytes in a spill file that has
// no name, in the temporary directory: every byte reads back, the memory
// kept is the budget, and a piece of the spill file given back and taken
// again holds nothing of the file it held before.
TEST_F(FileRehearsal, BeyondItsMemoryTheStoreSpillsToAnUnlinkedFile) {
  const Bytes big = Pattern(6 << 20, 3);
  {
    File f = File::Create("BIG.DAT");
    for (std::size_t at = 0; at < big.size(); at += 1 << 20) f.Write(big.data() + at, 1 << 20);
    f.Close();
  }
  EXPECT_FALSE(wmtest::Exists(dir / "BIG.DAT"));
  EXPECT_EQ(store::KeptBytes(), store::kKeptBudget);
  EXPECT_EQ(store::SpilledBytes(), big.size() - store::kKeptBudget);
  EXPECT_TRUE(wmtest::ListDir(tmp.path()).empty());
  EXPECT_EQ(UnlinkedFilesOpenIn(tmp.path()), 1u);
  File back = File::Open("big.dat");
  EXPECT_EQ(ReadAll(back), big);
  back.Close();
  const auto written = wm::fs::rehearsal::Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0]->kept);

  File::Create("BIG.DAT").Close();  // cut to nothing: its pieces given back
  File::Create("FILL.DAT").Write(Pattern(store::kKeptBudget, 4).data(), store::kKeptBudget);
  {
    File holes = File::Create("HOLES.DAT");
    holes.SeekByte(kPiece + 10);
    holes.Write("x", 1);
    holes.Close();
  }
  EXPECT_EQ(store::SpilledBytes(), std::size_t(kPiece));
  File h = File::Open("HOLES.DAT");
  Bytes expected(std::size_t(kPiece) + 11, 0);
  expected.back() = 'x';
  EXPECT_EQ(ReadAll(h), expected);
  h.Close();
  // Nothing said of the spill file (BIG.DAT, read back and then created
  // again, is said to be rewritten, as the conversion says of it).
  for (const wm::note::Notice& n : wm::note::All()) EXPECT_NE(n.kind, wm::note::Kind::kWarning) << n.text;

  store::Reset();
  EXPECT_EQ(UnlinkedFilesOpenIn(tmp.path()), 0u);
}

// When the spill file cannot be made or written, the files written first
// keep their bytes in memory; the file that needed the spill file gives up
// its own and reads back as zeros with a warning that it is not checked,
// the failure is said once, and a later file that fits in the memory left
// keeps its bytes.
TEST_F(FileRehearsal, WhenTheSpillFileFailsTheFilesWrittenFirstKeepTheirBytes) {
  struct Case {
    const char* what;
    bool missingDirectory;  // else a file size limit stops its writes
  };
  for (const Case& c : {Case{"no temporary directory", true}, Case{"a file size limit", false}}) {
    SCOPED_TRACE(c.what);
    wmtest::UseRehearsal(true);
    const wmtest::FreshNotices fresh;
    const std::string gone = tmp / "gone";
    if (c.missingDirectory) setenv("TMPDIR", gone.c_str(), 1);
    struct rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (!c.missingDirectory) {
      struct rlimit small = was;
      small.rlim_cur = rlim_t(3 * kPiece);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // Each three quarters of the memory: the first fits, the second not.
    const Bytes first = Pattern(store::kKeptBudget / 4 * 3, 5);
    const Bytes second = Pattern(store::kKeptBudget / 4 * 3, 6);
    const Bytes third = Pattern(100, 7);
    File::Create("FIRST.DAT").Write(first.data(), first.size());  // closed at once
    File::Create("SECOND.DAT").Write(second.data(), second.size());
    File::Create("THIRD.DAT").Write(third.data(), third.size());
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    setenv("TMPDIR", tmp.path().c_str(), 1);

    ASSERT_EQ(wm::note::All().size(), 1u);
    EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kWarning);
    EXPECT_NE(wm::note::All()[0].text.find(c.missingDirectory ? gone : tmp.path()), std::string::npos)
        << wm::note::All()[0].text;
    File a = File::Open("FIRST.DAT");
    EXPECT_EQ(ReadAll(a), first);
    File t = File::Open("THIRD.DAT");
    EXPECT_EQ(ReadAll(t), third);
    File b = File::Open("SECOND.DAT");
    EXPECT_EQ(ReadAll(b), Bytes(second.size(), 0));
    ASSERT_EQ(wm::note::All().size(), 2u);
    EXPECT_NE(wm::note::All()[1].text.find("SECOND.DAT"), std::string::npos);
    EXPECT_LE(store::KeptBytes(), store::kKeptBudget);
  }
}

// The run's keep test: a file it refuses keeps only its size (no memory, no
// spill), one it allows keeps every byte, and each is asked by the host
// path it resolved to. The test lasts until the store is reset.
TEST_F(FileRehearsal, TheKeepTestLeavesTheFilesItRefusesTheirSizesOnly) {
  wmtest::MakeDirs(dir / "data");
  wm::fs::SetRehearsalMemoryBudget(std::size_t(kPiece));
  std::vector<std::string> asked;
  store::SetKeepTest([&](const std::string& host) {
    asked.push_back(host);
    return host.find("KEEP") != std::string::npos;
  });
  const Bytes bytes = Pattern(3 * std::size_t(kPiece) + 5, 8);
  File::Create("data\\keep.dat").Write(bytes.data(), bytes.size());
  File::Create("data\\size.dat").Write(bytes.data(), bytes.size());
  {
    wm::fs::Replacement r("data\\SIZE.DAT", 1);
    r.Target().Write(bytes.data(), bytes.size());
    r.Commit();
  }
  EXPECT_EQ(asked, (std::vector<std::string>{dir / "data/KEEP.DAT", dir / "data/SIZE.DAT",
                                             dir / "data/SIZE.DAT"}));
  EXPECT_EQ(store::KeptBytes(), std::size_t(kPiece));
  EXPECT_EQ(store::SpilledBytes(), 3 * std::size_t(kPiece));
  File keep = File::Open("DATA\\KEEP.DAT");
  EXPECT_EQ(ReadAll(keep), bytes);
  EXPECT_TRUE(wm::note::All().empty());
  File size = File::Open("DATA\\SIZE.DAT");
  EXPECT_EQ(ReadAll(size), Bytes(bytes.size(), 0));
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_NE(wm::note::All()[0].text.find("SIZE.DAT"), std::string::npos);
  size.Close();

  wmtest::UseRehearsal(true);  // resets the store
  File::Create("data\\size.dat").Write(bytes.data(), bytes.size());
  EXPECT_EQ(asked.size(), 3u);
  File again = File::Open("DATA\\SIZE.DAT");
  EXPECT_EQ(ReadAll(again), bytes);
}

// What the door tells of a file is what the keep test decided for it: the
// message pass measures instead of converting only where it says no.
TEST_F(FileRehearsal, TheDoorTellsWhetherAFileKeepsItsBytes) {
  wmtest::MakeDirs(dir / "data");
  store::SetKeepTest([](const std::string& host) { return host.find("KEEP") != std::string::npos; });
  File keep = File::Create("data\\keep.dat");
  File size = File::Create("data\\size.dat");
  EXPECT_TRUE(keep.KeepsBytes());
  EXPECT_FALSE(size.KeepsBytes());
  keep.Close();
  size.Close();

  wmtest::UseRehearsal(false);
  File real = File::Create("data\\size.dat");
  EXPECT_TRUE(real.KeepsBytes());
  real.Close();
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

// Whatever the files and their order, the memory kept stays within the
// budget, counted as the pieces the entries hold in memory, the rest is in
// the spill file, and every file reads back as written.
TEST_F(FileRehearsal, TheMemoryKeptNeverExceedsTheBudget) {
  constexpr std::size_t kBudget = std::size_t(1) << 20;
  wm::fs::SetRehearsalMemoryBudget(kBudget);
  wmtest::UseRehearsal(true);
  constexpr int kFiles = 5;
  std::vector<store::Entry*> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::string("F") + char('0' + i) + ".DAT";
    files.push_back(&store::Start(dir.path(), name, NewEntry(name)));
    store::Attach(*files.back());
  }
  std::vector<Bytes> model(kFiles);
  for (int step = 0; step < 200; ++step) {
    const std::size_t i = std::size_t((step * 3 + step / 7) % kFiles);
    store::Entry& e = *files[i];
    const Bytes block = Pattern(48 << 10, step);  // not a whole piece
    // Now and then a write back into what is there, else at the end.
    const std::size_t at = step % 5 == 4 ? model[i].size() / 2 : model[i].size();
    store::Write(e, block.data(), block.size(), std::int64_t(at));
    if (model[i].size() < at + block.size()) model[i].resize(at + block.size());
    std::copy(block.begin(), block.end(), model[i].begin() + std::ptrdiff_t(at));
    if (step == 60) store::Detach(*files[0]);  // closed early, with its bytes
    if (step == 100) store::Detach(*files[1]);

    ASSERT_LE(store::KeptBytes(), kBudget) << "step " << step;
    std::size_t held = 0, spilled = 0;
    for (const store::Entry* w : store::Written()) {
      held += w->bytes.Allocated();
      spilled += w->bytes.Spilled();
    }
    ASSERT_EQ(store::KeptBytes(), held) << "step " << step;
    ASSERT_EQ(store::SpilledBytes(), spilled) << "step " << step;
    ASSERT_TRUE(e.kept) << "step " << step;
    EXPECT_EQ(e.size, std::int64_t(model[i].size()));
  }
  EXPECT_EQ(store::KeptBytes(), kBudget);
  EXPECT_GT(store::SpilledBytes(), 0u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    Bytes back(model[i].size());
    EXPECT_EQ(store::Read(*files[i], back.data(), back.size(), 0), back.size());
    EXPECT_EQ(back, model[i]) << "file " << i;
  }
  EXPECT_TRUE(wm::note::All().empty());
}

// What a file of the run reads of a stored file and which files are the
// same one, in both modes alike: a file open when its path is replaced goes
// on reading the file it opened, one open when its path is created anew
// reads what the create leaves, and a create keeps the identity of the file
// it truncates while a replacement is a file of its own.
TEST_F(FileRehearsal, FilesOpenOnAStoredFileAndItsIdentityAsOnDisk) {
  auto text = [](File& f) {
    Bytes got(32);
    got.resize(f.ReadSome(got.data(), got.size()));
    return std::string(got.begin(), got.end());
  };
  auto write = [](File& f, const std::string& t) { f.Write(t.data(), t.size()); };
  auto put = [&](File f, const std::string& t) {
    write(f, t);
    f.Close();
  };
  for (bool rehearsing : {false, true}) {
    SCOPED_TRACE(rehearsing ? "rehearsal" : "conversion");
    wmtest::UseRehearsal(rehearsing);
    const std::string sub = rehearsing ? "rehearsed" : "converted";
    wmtest::MakeDirs(dir / sub);
    wmtest::WriteFile(dir / (sub + "/LINKED.DAT"), Bytes(4, 'l'));
    ASSERT_EQ(::link((dir / (sub + "/LINKED.DAT")).c_str(), (dir / (sub + "/OTHER.DAT")).c_str()), 0);
    wm::dos::ForgetCache();
    const std::string a = sub + "\\A.DAT";

    put(File::Create(a), "first");
    File before = File::Open(sub + "\\a.dat");
    {
      wm::fs::Replacement r(a, 1);
      write(r.Target(), "second");
      r.Commit();
    }
    EXPECT_EQ(text(before), "first");
    before.Close();
    File replaced = File::Open(a);
    put(File::Create(a), "third!!");
    EXPECT_EQ(text(replaced), "third!!");
    replaced.Close();

    std::string upper = sub;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(wm::fs::SameFile(a, upper + "\\a.DAT"));
    put(File::Create(sub + "\\B.DAT"), "b");
    ASSERT_TRUE(wm::fs::IdentityOf(sub + "\\b.dat"));
    EXPECT_FALSE(wm::fs::SameFile(a, sub + "\\B.DAT"));
    EXPECT_FALSE(wm::fs::IdentityOf(sub + "\\NONE.DAT"));

    put(File::Create(sub + "\\linked.dat"), "truncated");
    EXPECT_TRUE(wm::fs::SameFile(sub + "\\LINKED.DAT", sub + "\\OTHER.DAT"));
    const std::optional<wm::fs::FileId> created = wm::fs::IdentityOf(sub + "\\LINKED.DAT");
    {
      wm::fs::Replacement r(sub + "\\LINKED.DAT", 1);
      write(r.Target(), "renamed");
      r.Commit();
    }
    EXPECT_FALSE(wm::fs::SameFile(sub + "\\LINKED.DAT", sub + "\\OTHER.DAT"));
    EXPECT_NE(wm::fs::IdentityOf(sub + "\\LINKED.DAT"), created);
  }
}

// In both modes: a create that truncates a file the run has read is a
// source rewritten in place, said once.
TEST_F(FileRehearsal, TruncatingAFileTheRunReadIsANotice) {
  wmtest::WriteFile(dir / "NETWORK.DAT", Bytes(5, 'n'));
  for (bool rehearsing : {true, false}) {
    wmtest::UseRehearsal(rehearsing);
    const wmtest::FreshNotices fresh;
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
  wmtest::UseRehearsal(false);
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
  const File::Created how = made.TakeCreated();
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
  const wmtest::FreshNotices fresh;
  File::Create("GFX.OLD").Close();
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kInPlace);
  EXPECT_EQ(wm::note::All()[0].hostPath, dir / "GFX.OLD");
}

}  // namespace

namespace {

// A file closed with no bytes kept leaves no whole record behind: only its
// small one in the books, which are found again under any spelling (its
// size, its identity, what it replaced), spill to the same unlinked file
// beyond their memory, and stream by in the order the files were begun.
TEST_F(FileRehearsal, AClosedFileThatKeepsNoBytesLeavesOnlyItsSmallRecord) {
  wmtest::MakeDirs(dir / "data");
  wmtest::WriteFile(dir / "data/THERE.DAT", Bytes(300, 't'));
  store::SetKeepTest([](const std::string&) { return false; });
  // More files than the books keep in memory (128 bytes each, at most
  // three in four of their slots in use), with their memory a quarter of a
  // MiB.
  store::SetBooksBudget(std::size_t(256) << 10);
  struct BooksBack {
    ~BooksBack() { store::SetBooksBudget(0); }
  } booksBack;
  constexpr int kFiles = 3000;
  auto name = [](int i) {
    char n[32];
    std::snprintf(n, sizeof n, "data\\f%04d.dat", i);
    return std::string(n);
  };
  for (int i = 0; i < kFiles; ++i) {
    File f = File::Create(name(i));
    const Bytes some(std::size_t(i % 7 + 1), std::uint8_t(i));
    f.Write(some.data(), some.size());
    f.Close();
  }
  File::Create("data\\there.dat").Write("new", 3);
  EXPECT_TRUE(store::Written().empty());
  EXPECT_EQ(UnlinkedFilesOpenIn(tmp.path()), 1u);
  EXPECT_EQ(store::KeptBytes(), 0u);
  EXPECT_EQ(store::SpilledBytes(), 0u);  // the books are not the files' bytes
  EXPECT_TRUE(wmtest::ListDir(dir / "data") == std::vector<std::string>{"THERE.DAT"});

  // Opened again: the size written, zeros and the warning for its bytes.
  for (int i : {0, 1234, kFiles - 1}) {
    std::optional<File> back = File::TryOpen(wm::dos::UpperAscii(name(i)));
    ASSERT_TRUE(back) << i;
    EXPECT_EQ(back->SizeBytes(), i % 7 + 1) << i;
  }
  {
    File back = File::Open(name(5));
    EXPECT_EQ(ReadAll(back), Bytes(6, 0));
  }
  ASSERT_FALSE(wm::note::All().empty());
  EXPECT_NE(wm::note::All().back().text.find("f0005.dat is too large"), std::string::npos)
      << wm::note::All().back().text;
  EXPECT_TRUE(store::Written().empty());  // closed again: back in the books

  // Each its own identity, kept when it is created anew; the file that was
  // there keeps what it replaced.
  const std::optional<wm::fs::FileId> a = wm::fs::IdentityOf(name(7));
  const std::optional<wm::fs::FileId> b = wm::fs::IdentityOf("DATA\\F0008.DAT");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(*a == *b);
  File::Create("DATA\\F0007.DAT").Write("0123456789", 10);
  EXPECT_TRUE(*wm::fs::IdentityOf(name(7)) == *a);
  const std::optional<store::Facts> there = store::Look(dir / "data", "there.dat");
  ASSERT_TRUE(there);
  EXPECT_TRUE(there->existed);
  EXPECT_EQ(there->oldSize, 300);
  EXPECT_EQ(there->size, 3);
  EXPECT_EQ(there->host, dir / "data/THERE.DAT");

  // A replacement over a file in the books takes what it replaced and
  // another identity.
  {
    wm::fs::Replacement r("data\\F0009.DAT", 1);
    r.Target().Write("replaced", 8);
    r.Commit();
  }
  EXPECT_FALSE(*wm::fs::IdentityOf(name(9)) == *b);

  // Every file streams by once, begun in the order written; the
  // replacement's commit after its begin.
  std::vector<std::string> hosts;
  std::vector<std::int64_t> sizes;
  int commits = 0;
  store::ForEachEvent([&](const store::Event& e) {
    if (e.commit) {
      ++commits;
      EXPECT_EQ(e.host, dir / "data/F0009.DAT");
      EXPECT_FALSE(e.existed);
      return;
    }
    hosts.push_back(e.host);
    sizes.push_back(e.size);
  });
  EXPECT_EQ(commits, 1);
  ASSERT_EQ(hosts.size(), std::size_t(kFiles) + 1);
  for (int i = 0; i < kFiles; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "/F%04d.DAT", i);
    ASSERT_EQ(hosts[std::size_t(i)], dir / ("data" + std::string(n))) << i;
    const std::int64_t want = i == 7 ? 10 : i == 9 ? 8 : i % 7 + 1;
    ASSERT_EQ(sizes[std::size_t(i)], want) << i;
  }
  EXPECT_EQ(hosts.back(), dir / "data/THERE.DAT");
}

}  // namespace

namespace {

// A create through a symbolic link to a file not there makes the link's
// end: the rehearsal finds it by the end's own name, and names it so.
TEST_F(FileRehearsal, ACreateThroughALinkToAFileNotThereIsFoundByTheLinksEnd) {
  wmtest::MakeDirs(dir / "data");
  wmtest::MakeDirs(dir / "msgs");
  ASSERT_EQ(symlink("../msgs/END.DAT", (dir / "data/Link.Dat").c_str()), 0);
  {
    File f = File::Create("data\\LINK.DAT");
    f.Write("abc", 3);
    f.Close();
  }
  EXPECT_EQ(wmtest::ListDir(dir / "msgs"), std::vector<std::string>{});
  std::optional<File> end = File::TryOpen("msgs\\END.DAT");
  ASSERT_TRUE(end);
  Bytes three(3);
  EXPECT_EQ(end->ReadSome(three.data(), 3), 3u);
  EXPECT_EQ(three, (Bytes{'a', 'b', 'c'}));
  end->Close();
  EXPECT_TRUE(wm::fs::SameFile("msgs\\END.DAT", "data\\LINK.DAT"));
  wm::note::Raise(wm::note::Kind::kWarning, "END", "msgs\\END.DAT");
  ASSERT_FALSE(wm::note::All().empty());
  EXPECT_EQ(wm::note::All().back().hostPath, dir / "msgs/END.DAT");
  // Read by the run and then created again through the link, it is a file
  // rewritten, as the conversion says of a file it has read.
  File::Create("data\\LINK.DAT").Close();
  EXPECT_EQ(wm::note::All().back().kind, wm::note::Kind::kInPlace);
  EXPECT_EQ(wm::note::All().back().text,
            "data\\LINK.DAT is read from the old installation and then written with its converted form.");
}

// A file that keeps only its size goes through its writes as a buffered one
// does, though its bytes are never copied: small writes past a buffer, one
// written back over, one larger than the buffer, a gap, and a write still
// waiting when the file is discarded (a unit made moot), which counts for
// nothing, as a buffered one's unwritten bytes do. Each size is that of a
// plain copy written the same way.
TEST_F(FileRehearsal, AFileThatKeepsNoBytesGrowsAsItsWritesWouldLeaveIt) {
  wmtest::MakeDirs(dir / "data");
  store::SetKeepTest([](const std::string&) { return false; });
  struct Step {
    std::int64_t at;  // -1: where the last write ended
    std::size_t n;
  };
  const std::vector<Step> steps = {{-1, 700}, {-1, 700}, {-1, 65000}, {100, 40}, {-1, 3 * 65536 + 3},
                                   {500000, 9}, {-1, 1}, {20, 20}};
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discarded" : "closed");
    File f = File::Create("data\\SIZE.DAT", 1);
    std::int64_t end = 0, at = 0;
    for (const Step& s : steps) {
      if (s.at >= 0) {
        f.SeekRecord(s.at);
        at = s.at;
      }
      const Bytes some = Pattern(s.n, int(s.n));
      f.Write(some.data(), some.size());
      at += std::int64_t(s.n);
      end = std::max(end, at);
    }
    if (discard) {
      // A write past the end, still in the buffer: dropped with it.
      const Bytes tail = Pattern(30, 1);
      f.SeekRecord(end);
      f.Write(tail.data(), tail.size());
      f.Discard();
    } else {
      f.Close();
    }
    const std::optional<store::Facts> facts = store::Look(dir / "data", "SIZE.DAT");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, end);
    EXPECT_EQ(store::KeptBytes(), 0u);
    EXPECT_EQ(store::SpilledBytes(), 0u);
  }
  // Read back it is zeros, and the warning, as ever for a file with no bytes.
  File back = File::Open("data\\SIZE.DAT");
  Bytes some(64, 'x');
  EXPECT_EQ(back.ReadSome(some.data(), some.size()), 64u);
  EXPECT_EQ(some, Bytes(64, 0));
  ASSERT_FALSE(wm::note::All().empty());
  EXPECT_NE(wm::note::All().back().text.find("SIZE.DAT is too large"), std::string::npos);
  EXPECT_TRUE(wmtest::ListDir(dir / "data").empty());
}

// Most looks are for sources, in directories the rehearsal never wrote in,
// and end there; a file it wrote is still found through a link to it from
// such a directory, and through a link to its directory.
TEST_F(FileRehearsal, AFileWrittenIsFoundFromADirectoryNeverWrittenInThroughLinks) {
  wmtest::MakeDirs(dir / "data");
  wmtest::MakeDirs(dir / "msgs");
  wmtest::WriteFile(dir / "data/THERE.DAT", Bytes(5, 't'));
  ASSERT_EQ(symlink("../msgs/MADE.DAT", (dir / "data/Link.Dat").c_str()), 0);
  ASSERT_EQ(symlink("msgs", (dir / "alias").c_str()), 0);
  {
    File made = File::Create("msgs\\MADE.DAT");
    made.Write("made", 4);
    made.Close();
  }
  for (const char* path : {"msgs\\made.dat", "data\\LINK.DAT", "alias\\Made.Dat"}) {
    std::optional<File> f = File::TryOpen(path);
    ASSERT_TRUE(f) << path;
    Bytes four(4);
    EXPECT_EQ(f->ReadSome(four.data(), 4), 4u) << path;
    EXPECT_EQ(four, (Bytes{'m', 'a', 'd', 'e'})) << path;
  }
  EXPECT_TRUE(wm::fs::SameFile("data\\LINK.DAT", "msgs\\MADE.DAT"));
  std::optional<File> there = File::TryOpen("data\\there.dat");
  ASSERT_TRUE(there);
  EXPECT_EQ(there->SizeBytes(), 5);
  EXPECT_FALSE(File::TryOpen("data\\NONE.DAT"));
  EXPECT_FALSE(store::Look(dir / "data", "THERE.DAT"));
}

}  // namespace
