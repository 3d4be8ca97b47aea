// The rehearsal store on its own: files started, replaced, read and cut as
// the rehearsal's file system asks, the times of units, and the warnings
// it raises into the sink it is given.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_notices.h"
#include "platform/files/rehearsal_store.h"
#include "platform/run/file_sink.h"
#include "support/fixture.h"

namespace {

namespace store = wm::fs::rehearsal;
using wmtest::Bytes;

// A sink that keeps what it is given.
struct KeptNotices : wm::note::Sink {
  void Raise(wm::note::Notice n) override { raised.push_back(std::move(n)); }
  void Say(wm::note::Notice n) override { said.push_back(std::move(n)); }
  std::vector<wm::note::Notice> raised;
  std::vector<wm::note::Notice> said;
};

class RehearsalStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store::Reset();
    wm::fs::SetSink(&notices);
  }
  void TearDown() override {
    store::Reset();
    store::SetMemoryBudget(0);
    store::SetBooksBudget(0);
    wm::fs::SetSink(&wm::RunFileSink());
  }

  store::Entry Fresh(const std::string& name) {
    store::Entry e;
    e.dosPath = name;
    e.host = dir / name;
    return e;
  }
  static void Put(store::Entry& e, const std::string& text, std::int64_t at = 0) {
    store::Write(e, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), at);
  }
  static std::string Get(store::Entry& e, std::size_t n, std::int64_t at = 0) {
    std::string out(n, '?');
    out.resize(store::Read(e, reinterpret_cast<std::uint8_t*>(out.data()), n, at));
    return out;
  }

  wmtest::TempDir dir;
  KeptNotices notices;
};

// A create of a file the store holds cuts it to nothing in place: a file of
// the run open on it reads what the create leaves, the file keeps its
// identity, and it is found under any spelling of its name.
TEST_F(RehearsalStore, ACreateCutsTheStoredFileInPlace) {
  store::Entry& first = store::Start(dir.path(), "AREA.DAT", Fresh("AREA.DAT"));
  Put(first, "first bytes");
  const std::optional<store::Facts> before = store::Look(dir.path(), "area.dat");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->size, 11);
  EXPECT_EQ(before->idDevice, store::kMadeDevice);

  store::Entry* reader = store::Open(dir.path(), "Area.Dat");
  ASSERT_EQ(reader, &first);
  EXPECT_EQ(Get(*reader, 5, 6), "bytes");

  store::Entry& again = store::Start(dir.path(), "AREA.DAT", Fresh("AREA.DAT"));
  EXPECT_EQ(&again, &first) << "a create made a second file";
  EXPECT_EQ(Get(*reader, 5, 0), "") << "the open file still reads the bytes the create cut";
  Put(again, "new");
  EXPECT_EQ(Get(*reader, 8, 0), "new");
  const std::optional<store::Facts> after = store::Look(dir.path(), "AREA.DAT");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->idInode, before->idInode);
  EXPECT_TRUE(after->readByRun);
  store::Detach(*reader);
  EXPECT_FALSE(store::Look(dir.path(), "OTHER.DAT").has_value());
}

// A replacement installed over a stored file is a file of its own (a new
// identity), found from then on, while a file of the run that had the old
// one open goes on reading it until it closes. A cut keeps no bytes past it.
TEST_F(RehearsalStore, AnInstalledVersionTakesThePlaceOfTheOld) {
  store::Entry& old = store::Start(dir.path(), "USERS.DAT", Fresh("USERS.DAT"));
  Put(old, "old version");
  const std::uint64_t oldInode = store::Look(dir.path(), "USERS.DAT")->idInode;
  store::Entry* reader = store::Open(dir.path(), "USERS.DAT");
  ASSERT_NE(reader, nullptr);

  std::unique_ptr<store::Entry> next = store::Detached(Fresh("USERS.DAT"));
  next->replacement = true;
  store::Attach(*next);
  Put(*next, "new version, longer");
  store::Entry* written = next.get();
  store::Install(dir.path(), "users.dat", std::move(next));

  const std::optional<store::Facts> now = store::Look(dir.path(), "USERS.DAT");
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->size, 19);
  EXPECT_NE(now->idInode, oldInode);
  EXPECT_EQ(Get(*reader, 11), "old version") << "the file open on the old version lost it";
  store::Detach(*reader);  // the old version goes with its last reader

  store::Entry* fresh = store::Open(dir.path(), "USERS.DAT");
  ASSERT_EQ(fresh, written);
  EXPECT_EQ(Get(*fresh, 64), "new version, longer");
  store::Cut(*fresh, 3);
  EXPECT_EQ(Get(*fresh, 64), "new");
  EXPECT_EQ(store::Look(dir.path(), "USERS.DAT")->size, 3);
  store::Detach(*fresh);
  store::Detach(*written);
}

// Units' files are begun in the times kept for each unit when it was first
// prepared, so the account lists them in the units' order however the
// workers reach them; a unit past its times goes on with the store's own.
TEST_F(RehearsalStore, UnitsFilesLieInTheTimesKeptForThem) {
  store::UnitTimes first = store::ReserveUnitTimes();
  store::UnitTimes second = store::ReserveUnitTimes();
  {
    store::InUnitTimes in(&second);
    store::Start(dir.path(), "SECOND.DAT", Fresh("SECOND.DAT"));
  }
  {
    store::InUnitTimes in(&first);
    store::Start(dir.path(), "FIRST.DAT", Fresh("FIRST.DAT"));
  }
  store::Start(dir.path(), "LAST.DAT", Fresh("LAST.DAT"));

  std::vector<std::string> order;
  store::ForEachEvent([&](const store::Event& e) { order.push_back(e.dosPath); });
  EXPECT_EQ(order, (std::vector<std::string>{"FIRST.DAT", "SECOND.DAT", "LAST.DAT"}));
  std::vector<std::string> written;
  for (const store::Entry* e : store::Written()) written.push_back(e->dosPath);
  EXPECT_EQ(written, order);
}

// When the spill file cannot be made, the store says so once, into the sink
// it was given (never onto the screen itself); a file that then gives up
// its bytes reads back as zeros, said once for that file.
TEST_F(RehearsalStore, ItsWarningsGoIntoTheSinkItIsGiven) {
  const char* was = std::getenv("TMPDIR");
  const std::string oldTmp = was ? was : "";
  const std::string missing = dir / "no such directory";
  setenv("TMPDIR", missing.c_str(), 1);
  store::SetMemoryBudget(store::Pieces::kPiece);
  store::Reset();

  store::Entry& big = store::Start(dir.path(), "BIG.DAT", Fresh("BIG.DAT"));
  store::Attach(big);
  const Bytes piece(store::Pieces::kPiece, 0x5A);
  for (int i = 0; i < 3; ++i)
    store::Write(big, piece.data(), piece.size(), std::int64_t(i) * std::int64_t(piece.size()));
  if (was)
    setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");

  ASSERT_EQ(notices.raised.size(), 1u);
  EXPECT_EQ(notices.raised[0].kind, wm::note::Kind::kWarning);
  EXPECT_NE(notices.raised[0].text.find(missing), std::string::npos) << notices.raised[0].text;
  EXPECT_EQ(notices.raised[0].advice, "Give the temporary directory room, or set TMPDIR to one that has it.");

  Bytes back(16, 0xFF);
  EXPECT_EQ(store::Read(big, back.data(), back.size(), 0), back.size());
  EXPECT_EQ(back, Bytes(16, 0)) << "bytes given up read back as they were";
  store::Read(big, back.data(), back.size(), 100);
  ASSERT_EQ(notices.raised.size(), 2u);
  EXPECT_EQ(notices.raised[1].text,
            "BIG.DAT is too large for the rehearsal to keep: what the conversion reads back from it is not "
            "checked.");
  EXPECT_EQ(notices.raised[1].dosPath, "BIG.DAT");
  EXPECT_TRUE(notices.said.empty());
  store::Detach(big);
}

// A file that keeps only its size grows under writes from many threads at
// once to the end of the farthest, whatever their order.
TEST_F(RehearsalStore, AFileOfItsSizeAloneGrowsToTheFarthestOfWritesFromManyThreads) {
  store::SetKeepTest([](const std::string&) { return false; });
  store::Entry& e = store::Start(dir.path(), "USERS.DAT", Fresh("USERS.DAT"));
  store::Attach(e);
  constexpr int kThreads = 8;
  constexpr int kWrites = 2000;
  const Bytes record(100, 0x41);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread its own records, the last ones first.
      for (int k = kWrites - 1; k >= 0; --k)
        store::Write(e, record.data(), record.size(), std::int64_t(k * kThreads + t) * 100);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::int64_t(e.size), std::int64_t(kThreads) * kWrites * 100);
  EXPECT_EQ(store::KeptBytes(), 0u);
  store::Detach(e);
  const std::optional<store::Facts> closed = store::Look(dir.path(), "USERS.DAT");
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->size, std::int64_t(kThreads) * kWrites * 100);
  EXPECT_TRUE(notices.raised.empty());
}

// Files closed with no bytes kept go to the books, past every growth of
// their slots: each is found again by its directory and any spelling of
// its name, with its size and paths; a name never written is not found.
TEST_F(RehearsalStore, EveryFileInTheBooksIsFoundAgain) {
  store::SetKeepTest([](const std::string&) { return false; });
  constexpr int kFiles = 5000;
  auto name = [](int i) {
    // Built apart from the literal: gcc 12 warns falsely of `"F" + std::to_string(i)`.
    std::string n("F");
    n += std::to_string(i);
    n += ".DAT";
    return n;
  };
  for (int i = 0; i < kFiles; ++i) {
    store::Entry& e = store::Start(dir.path(), name(i), Fresh(name(i)));
    store::Attach(e);
    const Bytes some(std::size_t(i % 5 + 1), 0x33);
    store::Write(e, some.data(), some.size(), 0);
    store::Detach(e);
  }
  EXPECT_TRUE(store::Written().empty()) << "closed files stayed whole";
  for (int i = 0; i < kFiles; ++i) {
    std::string lower = name(i);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::optional<store::Facts> f = store::Look(dir.path(), lower);
    ASSERT_TRUE(f.has_value()) << name(i);
    EXPECT_EQ(f->size, i % 5 + 1) << name(i);
    EXPECT_EQ(f->host, dir / name(i));
    const std::optional<store::Facts> bare = store::Look(dir.path(), name(i), false);
    ASSERT_TRUE(bare.has_value()) << name(i);
    EXPECT_EQ(bare->idInode, f->idInode);
    EXPECT_TRUE(bare->host.empty());
  }
  for (int i = kFiles; i < kFiles * 3; ++i) EXPECT_FALSE(store::Look(dir.path(), name(i)).has_value()) << name(i);
}

// When the books cannot spill (the temporary directory not there), the
// warning is said by the next write, a write that takes no lock too.
TEST_F(RehearsalStore, ASpillTheBooksCouldNotMakeIsSaidByTheNextWrite) {
  const char* was = std::getenv("TMPDIR");
  const std::string oldTmp = was ? was : "";
  const std::string missing = dir / "no such directory";
  setenv("TMPDIR", missing.c_str(), 1);
  store::SetBooksBudget(store::Pieces::kPiece);
  store::Reset();
  store::SetKeepTest([](const std::string&) { return false; });

  // The books' first slots take more than their one piece of memory.
  store::Entry& first = store::Start(dir.path(), "FIRST.DAT", Fresh("FIRST.DAT"));
  store::Attach(first);
  store::Detach(first);
  EXPECT_EQ(store::Written().size(), 1u) << "the books took a file they could not hold";
  EXPECT_TRUE(notices.raised.empty());
  store::Entry& next = store::Start(dir.path(), "NEXT.DAT", Fresh("NEXT.DAT"));
  const Bytes some(10, 1);
  store::Write(next, some.data(), some.size(), 0);
  store::Write(next, some.data(), some.size(), 10);
  if (was)
    setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(notices.raised.size(), 1u);
  EXPECT_NE(notices.raised[0].text.find(missing), std::string::npos) << notices.raised[0].text;
  EXPECT_EQ(std::int64_t(next.size), 20);
}

}  // namespace

namespace {

// The account of files written, with the books spilled past their one
// piece of memory and more files than the account reads at a time: each
// file once, in the order begun, with its own paths and size, across every
// run of reads.
TEST_F(RehearsalStore, TheAccountOfSpilledBooksStreamsEveryFileInOrderWithItsPaths) {
  store::SetBooksBudget(store::Pieces::kPiece);
  store::Reset();
  store::SetKeepTest([](const std::string&) { return false; });
  constexpr int kFiles = 6000;
  // Names of many lengths, so that the paths lie unevenly in the books.
  auto name = [](int i) {
    std::string n("F");
    n += std::to_string(i);
    n += std::string(std::size_t(i % 23), 'X');
    n += ".DAT";
    return n;
  };
  for (int i = 0; i < kFiles; ++i) {
    store::Entry& e = store::Start(dir.path(), name(i), Fresh(name(i)));
    store::Attach(e);
    const Bytes some(std::size_t(i % 11 + 1), 0x5a);
    store::Write(e, some.data(), some.size(), 0);
    store::Detach(e);
  }
  EXPECT_TRUE(store::Written().empty()) << "closed files stayed whole";
  std::vector<std::string> dos, hosts;
  std::vector<std::int64_t> sizes;
  int commits = 0;
  store::ForEachEvent([&](const store::Event& e) {
    if (e.commit) ++commits;
    dos.push_back(e.dosPath);
    hosts.push_back(e.host);
    sizes.push_back(e.size);
  });
  EXPECT_EQ(commits, 0);
  ASSERT_EQ(dos.size(), std::size_t(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(dos[std::size_t(i)], name(i)) << i;
    EXPECT_EQ(hosts[std::size_t(i)], dir / name(i)) << i;
    EXPECT_EQ(sizes[std::size_t(i)], i % 11 + 1) << i;
  }
}

// Bytes a writer did not keep (null: the file kept none when its buffer
// began to fill) leave a file that keeps bytes its size alone: read back,
// zeros and the warning, never bytes that were not written.
TEST_F(RehearsalStore, BytesAWriterDidNotKeepLeaveTheFileItsSizeAlone) {
  store::Entry& e = store::Start(dir.path(), "KEPT.DAT", Fresh("KEPT.DAT"));
  Put(e, "abc");
  EXPECT_EQ(Get(e, 3), "abc");
  store::Write(e, nullptr, 5, 3);
  EXPECT_FALSE(bool(e.kept));
  EXPECT_EQ(store::Look(dir.path(), "KEPT.DAT")->size, 8);
  EXPECT_EQ(Get(e, 8), std::string(8, '\0'));
  ASSERT_EQ(notices.raised.size(), 1u);
  EXPECT_NE(notices.raised[0].text.find("KEPT.DAT is too large"), std::string::npos);
  EXPECT_EQ(store::KeptBytes(), 0u);
}

}  // namespace
