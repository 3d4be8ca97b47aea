// The rehearsal (--check) end to end: every problem of an installation
// listed in one go with the verdict and exit code, and both trees exactly
// as they were, bytes and modification times.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/tree.h"
#include "platform/file.h"
#include "platform/notices.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

using wmtest::Bytes;

// Every entry under root with its modification time (files and directories).
using Times = std::map<std::string, std::pair<long long, long>>;

void CollectTimes(const std::string& root, const std::string& rel, Times& out) {
  for (const std::string& name : wmtest::ListDir(root + rel)) {
    const std::string path = rel + "/" + name;
    struct stat st;
    if (lstat((root + path).c_str(), &st) != 0) continue;
    out[path] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (S_ISDIR(st.st_mode)) CollectTimes(root, path, out);
  }
}

struct TreeState {
  wmtest::Snapshot bytes;
  Times times;
  bool operator==(const TreeState& o) const { return bytes == o.bytes && times == o.times; }
};

TreeState StateOf(const std::string& root) {
  TreeState s{wmtest::TakeSnapshot(root), {}};
  CollectTimes(root, "", s.times);
  return s;
}

// The transcript without its line ends: a line the 80 columns wrapped reads
// as one.
std::string Flat(const std::string& transcript) {
  std::string out;
  for (char ch : transcript)
    if (ch != '\n' && ch != '\r') out += ch;
  return out;
}

using NoticeKey = std::tuple<wm::note::Kind, std::string, std::string>;

// The notices of the run just made, up to and with the first that ends a run.
std::vector<NoticeKey> UpToFirstStop() {
  std::vector<NoticeKey> out;
  for (const wm::note::Notice& n : wm::note::All()) {
    out.emplace_back(n.kind, n.text, n.hostPath);
    if (wm::note::Ends(n.kind)) break;
  }
  return out;
}

TEST(Rehearsal, ACleanSampleWouldCompleteAndStaysUntouched) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  const TreeState before = StateOf(dir.path());
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Verdict: the conversion would complete"), std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("Message bases ..."), std::string::npos) << r.transcript;
  EXPECT_TRUE(StateOf(dir.path()) == before) << "the rehearsal changed a tree";
}

// One problem of every kind, each where a real run would meet it.
void EveryKindOfProblem(const wmtest::SmallInstall& in) {
  wmtest::Complete(in);
  in.Put("data/BOARDS.DAT", wmtest::Join({wmtest::Board("General", "GENERAL"),
                                          wmtest::Board("Twice", "general"),  // the same files
                                          wmtest::Board("Gone", "GONE"),
                                          wmtest::Board("Broken", "BROKEN"),
                                          wmtest::Board("Late", "LATE")}));
  in.Put("msgs/BROKEN.BRD", wmtest::Bytes(344, 0));  // a damaged first header
  in.Put("msgs/BROKEN.MIX", wmtest::Index(1));
  in.Put("data/UPLOADS.DAT",
         wmtest::Join({wmtest::FileArea("FILES"), wmtest::FileArea("NOLIST")}));
  in.Drop("data/MODEM.DAT");
  in.Drop("data/GFILES.DAT");
  wmtest::WriteFile(in.Tgt("data/users.dat"), Bytes(100, 'u'));  // converted before
}

TEST(Rehearsal, ListsEveryProblemOnceAndChangesNothing) {
  wmtest::SmallInstall in;
  EveryKindOfProblem(in);
  const TreeState before = StateOf(in.root.path());
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 1) << r.transcript;
  const std::string flat = Flat(r.transcript);
  for (const char* text : {
           "GONE File NOT Found. Skipping.",
           "both use general.HDR and .DAT",
           "BROKEN.BRD: message 1 has a damaged header.",
           "LATE File NOT Found. Skipping.",  // the area after the damaged one is checked too
           "Error finding MODEM.DAT",
           "NOLIST.DIR not found, empty listing created.",
           "GFILES.DAT not found: no text areas converted.",
           "Target files that exist already and are not empty: 1",
           "Verdict: the conversion would stop at the first of the problems listed.",
       })
    EXPECT_NE(flat.find(text), std::string::npos) << text << "\n" << r.transcript;
  EXPECT_NE(flat.find("First stop: BROKEN.BRD: message 1 has a damaged header."),
            std::string::npos)
      << r.transcript;
  EXPECT_NE(flat.find(in.Src("data/MODEM.DAT")), std::string::npos) << "the host path is named";
  EXPECT_TRUE(StateOf(in.root.path()) == before) << "the rehearsal changed a tree";
}

TEST(Rehearsal, AgreesWithTheConversionUpToItsFirstStop) {
  wmtest::SmallInstall in;
  EveryKindOfProblem(in);
  wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  ASSERT_EQ(check.exitCode, 1) << check.transcript;
  const std::vector<NoticeKey> rehearsed = UpToFirstStop();
  wmtest::RunResult real = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  EXPECT_EQ(real.exitCode, 1) << real.transcript;
  EXPECT_EQ(UpToFirstStop(), rehearsed);
  ASSERT_FALSE(rehearsed.empty());
  EXPECT_EQ(std::get<1>(rehearsed.back()), "BROKEN.BRD: message 1 has a damaged header.");
}

TEST(Rehearsal, AStepWithNothingToWorkOnIsNotCheckedRatherThanFailingAgain) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Drop("data/BOARDS.DAT");
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 1) << r.transcript;
  EXPECT_NE(r.transcript.find("Message bases ..."), std::string::npos);
  EXPECT_NE(Flat(r.transcript).find("not checked"), std::string::npos) << r.transcript;
  int stops = 0;
  for (const wm::note::Notice& n : wm::note::All()) stops += wm::note::Ends(n.kind);
  EXPECT_EQ(stops, 1) << r.transcript;
  // The steps after it are rehearsed all the same.
  EXPECT_NE(r.transcript.find("zlog.dat to history.dat ..."), std::string::npos);
}

TEST(Rehearsal, WarnsWhenTheTargetIsNotFresh) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  wmtest::RunResult first = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(first.exitCode, 0) << first.transcript;
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Target files that exist already and are not empty:"),
            std::string::npos)
      << r.transcript;
}

}  // namespace

namespace {

// A listing kept in its area's directory is rewritten in place through a
// replacement; one that ends in a partial entry fails there. The rehearsal
// abandons that listing alone, writes nothing, and checks the ones after it.
TEST(Rehearsal, AFailingInPlaceListingEndsOnlyThatListing) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  Bytes gfx = wmtest::ReadFile(dir / "wendmoor/files/gfx/GFX.DIR");
  gfx.insert(gfx.end(), {'x', 'x', 'x', 'x', 'x'});
  wmtest::WriteFile(dir / "wendmoor/files/gfx/GFX.DIR", gfx);
  const TreeState before = StateOf(dir.path());
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 1) << r.transcript;
  const std::string flat = Flat(r.transcript);
  EXPECT_NE(flat.find("Runtime error 100 at read"), std::string::npos) << r.transcript;
  EXPECT_NE(flat.find("GFX.DIR"), std::string::npos) << r.transcript;
  // The other in-place listing is still rehearsed.
  EXPECT_NE(flat.find("GAMES.DIR rewritten in place"), std::string::npos) << r.transcript;
  EXPECT_TRUE(StateOf(dir.path()) == before) << "the rehearsal changed a tree";
}

}  // namespace

namespace {

// An UPLOADS.DAT record whose listing is kept in its area directory (flag
// bit 2 at 163).
Bytes AreaInItsDirectory(const std::string& listing, const std::string& dir) {
  Bytes rec(237, 0);
  wmtest::SetStr(rec, 0, "Area " + listing);
  wmtest::SetStr(rec, 41, listing);
  wmtest::SetStr(rec, 54, dir);
  rec[163] = 0x04;
  return rec;
}

std::vector<NoticeKey> AllNotices() {
  std::vector<NoticeKey> out;
  for (const wm::note::Notice& n : wm::note::All()) out.emplace_back(n.kind, n.text, n.hostPath);
  return out;
}

// Two file areas share a listing kept in their area directory, which holds
// none: the first area makes it empty, the second opens that file as its
// source and rewrites it onto itself. The rehearsal finds the file it wrote
// as the conversion finds the one it made, at every job count.
TEST(Rehearsal, ASecondAreaReadsTheListingTheFirstMadeAsTheConversionDoes) {
  auto build = [](const wmtest::SmallInstall& in) {
    wmtest::Complete(in);
    wmtest::MakeDirs(in.Src("files"));
    in.Put("data/UPLOADS.DAT", wmtest::Join({AreaInItsDirectory("NOPE", "wendmoor\\files\\"),
                                             AreaInItsDirectory("NOPE", "wendmoor\\files\\")}));
  };
  const std::string inPlace = "wendmoor\\files\\NOPE.DIR rewritten in place with its converted entries.";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::SmallInstall in;
    build(in);
    const TreeState before = StateOf(in.root.path());
    wmtest::RunResult check =
        wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check", "--jobs", jobs});
    const std::vector<NoticeKey> rehearsed = AllNotices();
    EXPECT_TRUE(StateOf(in.root.path()) == before) << "the rehearsal changed a tree";
    wmtest::RunResult real = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--jobs", jobs});
    ASSERT_EQ(real.exitCode, 0) << real.transcript;
    EXPECT_EQ(check.exitCode, real.exitCode) << check.transcript;
    EXPECT_NE(Flat(check.transcript).find("Verdict: the conversion would complete"), std::string::npos)
        << check.transcript;
    EXPECT_EQ(rehearsed, AllNotices()) << check.transcript << real.transcript;
    EXPECT_NE(std::find_if(rehearsed.begin(), rehearsed.end(),
                           [&](const NoticeKey& n) { return std::get<1>(n) == inPlace; }),
              rehearsed.end())
        << check.transcript;
    EXPECT_EQ(wmtest::ReadFile(in.Src("files/NOPE.DIR")), Bytes{});
  }
}

}  // namespace

namespace {

// The rehearsal's memory made smaller than the area list for one test.
struct SmallRehearsalMemory {
  explicit SmallRehearsalMemory(std::size_t bytes) { wm::fs::SetRehearsalMemoryBudget(bytes); }
  ~SmallRehearsalMemory() { wm::fs::SetRehearsalMemoryBudget(0); }
};

// MBASES.DAT outgrows what the rehearsal keeps in memory and is read back
// from its spill file as written: the last area, whose .BRD has a damaged
// first header, stops the rehearsal where it stops the conversion.
TEST(Rehearsal, AnAreaListLargerThanItsMemoryIsReadBackAsWritten) {
  const SmallRehearsalMemory memory(std::size_t(64) << 10);
  constexpr int kAreas = 400;  // 400 records of 272 bytes: more than the memory
  auto build = [](const wmtest::SmallInstall& in) {
    wmtest::Complete(in);
    std::vector<Bytes> boards;
    for (int k = 1; k < kAreas; ++k) {
      const std::string n = std::to_string(k);
      boards.push_back(wmtest::Board(std::string("Area ").append(n), std::string("A").append(n)));
    }
    boards.push_back(wmtest::Board("Last", "LAST"));
    in.Put("data/BOARDS.DAT", wmtest::Join(boards));
    in.Put("msgs/LAST.BRD", Bytes(344, 0));  // a damaged first header
    in.Put("msgs/LAST.MIX", wmtest::Index(1));
  };
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::SmallInstall in;
    build(in);
    wmtest::RunResult check =
        wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check", "--jobs", jobs});
    const std::vector<NoticeKey> rehearsed = UpToFirstStop();
    wmtest::RunResult real = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--jobs", jobs});
    ASSERT_EQ(real.exitCode, 1) << real.transcript;
    EXPECT_EQ(check.exitCode, real.exitCode) << check.transcript;
    EXPECT_NE(Flat(check.transcript).find("First stop: LAST.BRD: message 1 has a damaged header."),
              std::string::npos)
        << check.transcript;
    EXPECT_EQ(rehearsed, UpToFirstStop());
  }
}

}  // namespace
