// The conversion with its byte work shared among workers against the
// sequential program (--jobs 1): the same screen, the same files, and when
// a unit's work fails inside a worker, the same report, the same exit and
// the same files left, the units after it undone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/tree.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

using wm::fs::FaultKind;
using wmtest::Bytes;
using wmtest::RunResult;
using wmtest::Snapshot;

const std::string kKeys = wmtest::AnswerAll(true);

struct JobsRun {
  RunResult result;
  std::string transcript;  // with the run's directory and time taken replaced
  Snapshot tree;
};

// The transcript with what differs between two equal runs in other
// directories put aside: the directory (also where the summary's rows of
// 80 columns break it) and the time taken.
std::string Comparable(const std::string& t, const std::string& root) {
  std::string out;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t j = i, k = 0;
    while (j < t.size() && k < root.size() && (t[j] == root[k] || (t[j] == '\n' && j > i))) {
      if (t[j] == root[k]) ++k;
      ++j;
    }
    if (k == root.size()) {
      out += "<run>";
      i = j;
    } else {
      out += t[i++];
    }
  }
  const std::size_t at = out.find("Time taken: ");
  if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
  return out;
}

// The first line where two transcripts differ, or nothing.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) {
      if (a[i] == '\n') ++line, start = i + 1;
      continue;
    }
    auto rest = [&](const std::string& s) {
      return start < s.size() ? s.substr(start, s.find('\n', start) - start) : std::string("(end)");
    };
    return "line " + std::to_string(line) + ": \"" + rest(a) + "\" against \"" + rest(b) + "\"";
  }
  return "";
}

// A copy of `pristine` at `root` (or, with no pristine, `root` itself),
// converted with `jobs` workers.
JobsRun Convert(const std::string& pristine, const std::string& root, int jobs,
                const std::string& keys = kKeys) {
  if (!pristine.empty()) {
    wmtest::RemoveTree(root);
    wmtest::CopyTree(pristine, root);
  }
  JobsRun r;
  r.result = wmtest::RunProgram(keys, root, {"--no-log", "--no-sync", "--jobs", std::to_string(jobs)});
  r.transcript = Comparable(r.result.transcript, root);
  r.tree = wmtest::TakeSnapshot(root);
  return r;
}

// The names of the paths where the two trees differ, one a line.
std::string TreeDifferences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [path, bytes] : a) {
    auto it = b.find(path);
    if (it == b.end()) out += path + ": only in the first\n";
    else if (it->second != bytes) out += path + ": differs\n";
  }
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) out += path + ": only in the second\n";
  return out;
}

// ---- the whole conversion -------------------------------------------------

class SameWithAnyWorkers : public ::testing::TestWithParam<const char*> {};

TEST_P(SameWithAnyWorkers, ScreenAndBothTrees) {
  wmtest::TempDir dir;
  // The last run converts the written installation itself; every run's
  // directory has a name as long as the others, so that the summary breaks
  // its rows in the same places.
  const std::string pristine = dir / "jobs8";
  wmtest::WriteSample(pristine, GetParam());
  const std::string root1 = dir / "jobs1";
  const JobsRun one = Convert(pristine, root1, 1);
  ASSERT_EQ(one.result.exitCode, 0) << one.result.transcript;
  wmtest::RemoveTree(root1);
  for (int jobs : {2, 8}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const std::string root = jobs == 8 ? pristine : dir / ("jobs" + std::to_string(jobs));
    const JobsRun many = jobs == 8 ? Convert("", root, jobs) : Convert(pristine, root, jobs);
    wmtest::RemoveTree(root);
    EXPECT_EQ(many.result.exitCode, 0);
    EXPECT_EQ(FirstDifference(one.transcript, many.transcript), "");
    // Source and target alike: the listings in the area directories are
    // rewritten in place.
    EXPECT_EQ(TreeDifferences(one.tree, many.tree), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Installations, SameWithAnyWorkers, ::testing::Values("", "--scale 3"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '\0' ? "Sample" : "Scale3");
                         });

// ---- a failure inside a worker --------------------------------------------

// The sample with a USER.LST of several ranges of records: its own users,
// then more built at the record's offsets, up to this many.
constexpr std::size_t kUsers = 3000;
constexpr std::size_t kSrcUser = 2089, kTgtUser = 2211;
constexpr std::size_t kUsersPerRange = 256;

struct Reference {
  wmtest::TempDir dir;
  std::string pristine;
  Snapshot before;  // the installation as written
  Snapshot after;   // after a clean sequential conversion
};

Reference& Ref() {
  static const std::unique_ptr<Reference> ref = [] {
    auto r = std::make_unique<Reference>();
    r->pristine = r->dir / "pristine";
    wmtest::WriteSample(r->pristine);
    const std::string users = r->pristine + "/wendmoor/data/USER.LST";
    Bytes all = wmtest::ReadFile(users);
    for (std::size_t n = all.size() / kSrcUser; n < kUsers; ++n) {
      const Bytes u = wmtest::User("Member " + std::to_string(n + 1), 0);
      all.insert(all.end(), u.begin(), u.end());
    }
    wmtest::WriteFile(users, all);
    r->before = wmtest::TakeSnapshot(r->pristine);
    const JobsRun clean = Convert(r->pristine, r->dir / "clean", 1);
    if (clean.result.exitCode != 0) ADD_FAILURE() << "clean conversion failed:\n" << clean.result.transcript;
    r->after = clean.tree;
    if (r->after["corvanta/data/USERS.DAT"].size() != kUsers * kTgtUser)
      ADD_FAILURE() << "the clean conversion does not hold every user";
    wmtest::RemoveTree(r->dir / "clean");
    return r;
  }();
  return *ref;
}

bool StartsWith(const Bytes& whole, const Bytes& part) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

struct FaultCase {
  const char* name;
  const char* file;  // the name the fault is armed for
  FaultKind kind;
  int exitCode;
  const char* report;  // the one report line
  // Files of the units after the failing one, made by the run: gone.
  std::vector<std::string> gone;
  // Damage to the installation before the run, or none.
  void (*damage)(const std::string& root);
  // The answer to the message-base question: the area pass reads the
  // first record of USER.LST, which a fault armed for user.lst would hit.
  bool convertMessages = true;
  // Whether the fault strikes the same unit whatever the number of workers.
  bool sameUnit = true;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// USER.LST ending in a part of a record after 2500 whole ones: the tenth
// range's last read is short, with any number of workers.
void CutUsers(const std::string& root) {
  const std::string users = root + "/wendmoor/data/USER.LST";
  Bytes b = wmtest::ReadFile(users);
  b.resize(2500 * kSrcUser + 100);
  wmtest::WriteFile(users, b);
}

const std::vector<std::string> kAfterGeneral = {
    "corvanta/msgs/SYSOP.HDR",   "corvanta/msgs/SYSOP.DAT",   "corvanta/msgs/TECHTALK.HDR",
    "corvanta/msgs/TECHTALK.DAT", "corvanta/msgs/PROGRAM.HDR", "corvanta/msgs/PROGRAM.DAT",
    "corvanta/msgs/NETMAIL.HDR", "corvanta/msgs/NETMAIL.DAT", "corvanta/msgs/EMPTY.HDR",
    "corvanta/msgs/EMPTY.DAT",   "corvanta/data/USERS.DAT"};
const std::vector<std::string> kAfterSysop(kAfterGeneral.begin() + 2, kAfterGeneral.end());
const std::vector<std::string> kAfterNetmail(kAfterGeneral.end() - 3, kAfterGeneral.end());
const std::vector<std::string> kAfterUsers = {"corvanta/data/UTILS.DIR"};
const std::vector<std::string> kAfterGames = {"corvanta/data/PROGRAM.DIR", "corvanta/data/NEWUP.DIR",
                                              "corvanta/data/SYSOP.DIR"};
const std::vector<std::string> kAfterProgram(kAfterGames.begin() + 1, kAfterGames.end());

const FaultCase kFaultCases[] = {
    {"FirstAreaRead", "GENERAL.BRD", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\msgs\\GENERAL.BRD: short read", kAfterGeneral, nullptr},
    // On the conductor, in the first area's preparation: its colour table.
    {"FirstAreaPreparation", "USER.LST", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\data\\USER.LST: short read", kAfterGeneral, nullptr},
    {"LastAreaRead", "NETMAIL.BRD", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\msgs\\NETMAIL.BRD: short read", kAfterNetmail, nullptr},
    {"AreaDatWrite", "SYSOP.DAT", FaultKind::DiskFull, 101,
     "Runtime error 101 at write corvanta\\msgs\\SYSOP.DAT: No space left on device", kAfterSysop,
     nullptr},
    {"UsersRead", "user.lst", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\data\\user.lst: short read", kAfterUsers, nullptr, false,
     false},
    {"UsersEndInTenthRange", "", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\data\\user.lst: short read", kAfterUsers, CutUsers},
    {"InPlaceListingRead", "GAMES.DIR", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\files\\games\\GAMES.DIR: short read", kAfterGames, nullptr},
    {"ListingRead", "PROGRAM.DIR", FaultKind::ShortRead, 100,
     "Runtime error 100 at read wendmoor\\data\\PROGRAM.DIR: short read", kAfterProgram, nullptr},
};

class WorkerFailure : public ::testing::TestWithParam<FaultCase> {};

// The run's own checks: how it ended and what it left.
void ExpectEndedAsDefined(const FaultCase& c, const JobsRun& r, const Snapshot& before) {
  const Reference& ref = Ref();
  EXPECT_EQ(r.result.exitCode, c.exitCode);
  static const std::regex report(R"(Runtime error \d+ at [^\n]*)");
  std::vector<std::string> reports;
  for (auto it = std::sregex_iterator(r.transcript.begin(), r.transcript.end(), report);
       it != std::sregex_iterator(); ++it)
    reports.push_back((*it)[0]);
  ASSERT_EQ(reports.size(), 1u) << r.transcript;
  EXPECT_EQ(reports[0], c.report);

  for (const auto& [path, bytes] : r.tree) {
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
    auto was = before.find(path);
    if (path.compare(0, 9, "corvanta/") == 0) {
      // A target is the one there before, or what the clean run wrote, or
      // (the failing unit's) the part of it written before the failure.
      auto clean = ref.after.find(path);
      const bool asBefore = was != before.end() && was->second == bytes;
      const bool partOfClean = clean != ref.after.end() && StartsWith(clean->second, bytes);
      EXPECT_TRUE(asBefore || partOfClean) << path << " is neither as before nor part of the clean run's";
    } else if (was == before.end()) {
      ADD_FAILURE() << "new file among the sources: " << path;
    }
  }
  for (const std::string& path : c.gone) EXPECT_FALSE(r.tree.count(path) && !before.count(path)) << path;
  // Sources as they were, but the listings in area directories converted
  // in place before the failure.
  const Snapshot inPlace = wmtest::Select(ref.after, "wendmoor/", ".DIR");
  EXPECT_EQ(wmtest::SourceChanges(before, r.tree, "wendmoor/", inPlace, true), "");
}

TEST_P(WorkerFailure, EndsAsTheSequentialRunDoes) {
  const FaultCase& c = GetParam();
  const Reference& ref = Ref();
  wmtest::TempDir dir;
  std::string pristine = ref.pristine;
  if (c.damage != nullptr) {
    pristine = dir / "pristine";
    wmtest::CopyTree(ref.pristine, pristine);
    c.damage(pristine);
  }
  const Snapshot before = wmtest::TakeSnapshot(pristine);

  std::vector<JobsRun> runs;
  for (int jobs : {1, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    wm::fs::InjectFileFault(c.file, c.kind);
    runs.push_back(Convert(pristine, dir / ("jobs" + std::to_string(jobs)), jobs,
                           wmtest::AnswerAll(c.convertMessages)));
    wm::fs::InjectFileFault("", c.kind);
    ExpectEndedAsDefined(c, runs.back(), before);
  }
  if (c.sameUnit) {
    EXPECT_EQ(FirstDifference(runs[0].transcript, runs[1].transcript), "");
    EXPECT_EQ(TreeDifferences(runs[0].tree, runs[1].tree), "");
  }

  // USERS.DAT holds whole records, those before the failing one, each as
  // the clean run wrote it (checked above as a part of it); a fault armed
  // by name strikes the first read of any range, so there it ends one.
  const std::string usersDat = "corvanta/data/USERS.DAT";
  if (std::string(c.name).rfind("Users", 0) != 0) return;
  for (const JobsRun& r : runs) {
    ASSERT_TRUE(r.tree.count(usersDat));
    const std::size_t size = r.tree.at(usersDat).size();
    EXPECT_EQ(size % kTgtUser, 0u) << size;
    if (c.damage != nullptr) EXPECT_EQ(size, 2500 * kTgtUser);
    else EXPECT_EQ(size / kTgtUser % kUsersPerRange, 0u) << size / kTgtUser << " records";
  }
}

// A later unit's target there before the run (the operator's file, or a
// link to one outside both installations), when an earlier unit's read
// fails: the sequential run never reaches the later unit and leaves the
// file as it was. With workers the later unit is prepared (its create
// empties the file) only once every unit before it is shown, so the file
// is left as it was there too, and the screen and every file are those of
// the sequential run.
struct LaterTargetCase {
  const char* name;
  std::size_t fault;   // of kFaultCases: the earlier unit's failure
  const char* target;  // the later unit's target, relative to the root
  bool link;           // a link to elsewhere/OUTSIDE.DAT (symbolic for an area's file, hard for a listing's)
};

const LaterTargetCase kLaterTargets[] = {
    {"an area's file", 0, "corvanta/msgs/SYSOP.HDR", false},
    {"an area's file linked outside", 0, "corvanta/msgs/TECHTALK.HDR", true},
    {"a listing linked outside", 7, "corvanta/data/SYSOP.DIR", true},
};

TEST(WorkerFailureLaterTarget, ThereBeforeTheRunIsLeftAsItWas) {
  const Reference& ref = Ref();
  for (const LaterTargetCase& t : kLaterTargets) {
    SCOPED_TRACE(t.name);
    wmtest::TempDir dir;
    const std::string pristine = dir / "pristine";
    wmtest::CopyTree(ref.pristine, pristine);
    const std::string later = pristine + "/" + t.target;
    std::string kept = later;
    if (t.link) {
      wmtest::MakeDirs(pristine + "/elsewhere");
      kept = pristine + "/elsewhere/OUTSIDE.DAT";
    }
    wmtest::WriteFile(kept, Bytes(300, 'x'));
    if (t.link && std::string(t.target).ends_with(".DIR")) {
      ASSERT_EQ(link(kept.c_str(), later.c_str()), 0);
    } else if (t.link) {
      ASSERT_EQ(symlink("../../elsewhere/OUTSIDE.DAT", later.c_str()), 0);
    }
    const Snapshot before = wmtest::TakeSnapshot(pristine);
    const FaultCase& c = kFaultCases[t.fault];
    ASSERT_NE(std::find(c.gone.begin(), c.gone.end(), std::string(t.target)), c.gone.end());

    wm::fs::InjectFileFault(c.file, c.kind);
    const JobsRun one = Convert(pristine, dir / "jobs1", 1);
    wm::fs::InjectFileFault("", c.kind);
    ExpectEndedAsDefined(c, one, before);
    const std::string keptRel = kept.substr(pristine.size() + 1);
    ASSERT_EQ(one.tree.at(keptRel), Bytes(300, 'x'));
    // Several runs with workers: how far the conductor gets ahead varies.
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE("--jobs 4, run " + std::to_string(k + 1));
      wm::fs::InjectFileFault(c.file, c.kind);
      const JobsRun many = Convert(pristine, dir / "jobs4", 4);
      wm::fs::InjectFileFault("", c.kind);
      EXPECT_EQ(many.result.exitCode, one.result.exitCode);
      EXPECT_EQ(FirstDifference(one.transcript, many.transcript), "");
      EXPECT_EQ(TreeDifferences(one.tree, many.tree), "");
      if (::testing::Test::HasFailure()) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerFailure, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Two areas with one FileBase and an area between them whose read fails:
// the sequential run never reaches the second, so the first keeps the files
// it converted. With workers the second must not have emptied them ahead
// of its turn.
TEST(WorkersSharedFiles, AFailureBetweenTwoAreasOfOneFileBaseLeavesTheFirstAsItWrote) {
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  const std::string boards = pristine + "/wendmoor/data/BOARDS.DAT";
  Bytes b = wmtest::ReadFile(boards);
  // TECHTALK's FileBase becomes GENERAL's (a counted string, length first).
  const std::string from = std::string("\x08TECHTALK", 9);
  auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
  ASSERT_NE(it, b.end());
  const std::string to = std::string("\x07GENERAL", 8);
  std::copy(to.begin(), to.end(), it);
  wmtest::WriteFile(boards, b);

  std::vector<JobsRun> runs;
  for (int jobs : {1, 4, 4, 4}) {
    wm::fs::InjectFileFault("SYSOP.BRD", FaultKind::ShortRead);
    runs.push_back(Convert(pristine, dir / "run", jobs));
    wm::fs::InjectFileFault("", FaultKind::ShortRead);
  }
  const JobsRun& one = runs[0];
  ASSERT_EQ(one.result.exitCode, 100) << one.result.transcript;
  ASSERT_FALSE(one.tree.at("corvanta/msgs/GENERAL.HDR").empty());
  for (std::size_t k = 1; k < runs.size(); ++k) {
    SCOPED_TRACE("--jobs 4, run " + std::to_string(k));
    EXPECT_EQ(runs[k].result.exitCode, 100);
    EXPECT_EQ(FirstDifference(one.transcript, runs[k].transcript), "");
    EXPECT_EQ(TreeDifferences(one.tree, runs[k].tree), "");
  }
}

// The rehearsal of a run whose users step fails in a range: the bytes it
// would write are those of the sequential run, whatever the later ranges
// had put in the store before the failure was reached.
TEST(WorkersRehearsal, AFailingUserRangeReportsTheSameBytesToWrite) {
  wmtest::TempDir dir;
  const std::string root = dir / "r";
  wmtest::WriteSample(root);
  const std::string users = root + "/wendmoor/data/USER.LST";
  Bytes all = wmtest::ReadFile(users);
  for (std::size_t n = all.size() / 2089; n < 3000; ++n) {
    const Bytes u = wmtest::User("Member " + std::to_string(n + 1), 0);
    all.insert(all.end(), u.begin(), u.end());
  }
  wmtest::WriteFile(users, all);
  // Every "148 kB to write (148 506 bytes)" of the report (the free space
  // beside it is the machine's).
  auto space = [](const std::string& t) {
    std::string out;
    static const std::regex toWrite(R"(([0-9.]+ (?:[kMGTPE]B|bytes?) to write(?: \([0-9 ]+ bytes?\))?))");
    for (auto it = std::sregex_iterator(t.begin(), t.end(), toWrite); it != std::sregex_iterator(); ++it)
      out += (*it)[1].str() + "\n";
    return out;
  };
  std::string first;
  for (int jobs : {1, 4, 4, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    // Record 1500 (in the sixth range) cannot be read; the seventh range
    // runs beside it.
    wm::fs::InjectFileFault("user.lst", FaultKind::ShortRead, 1500 * 2089);
    const RunResult r = wmtest::RunProgram(wmtest::AnswerAll(false), root,
                                           {"--no-log", "--check", "--jobs", std::to_string(jobs)});
    wm::fs::InjectFileFault("", FaultKind::ShortRead);
    EXPECT_EQ(r.exitCode, 1);
    const std::string s = space(r.transcript);
    if (first.empty())
      first = s;
    else
      EXPECT_EQ(FirstDifference(first, s), "");
  }
  EXPECT_NE(first.find("to write"), std::string::npos) << first;
}

// The disk filling inside a range of users, in the middle of record 650 of
// USERS.DAT: the report names USERS.DAT, the file keeps the 649 records
// before that one as the clean run wrote them, and the count stops at the
// record whose write failed, at every number of workers.
TEST(WorkersUsersWrite, ADiskFullInsideARangeLeavesTheRecordsBeforeIt) {
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  const std::string users = pristine + "/wendmoor/data/USER.LST";
  Bytes all = wmtest::ReadFile(users);
  for (std::size_t n = all.size() / kSrcUser; n < 1200; ++n) {
    const Bytes u = wmtest::User("Member " + std::to_string(n + 1), 0);
    all.insert(all.end(), u.begin(), u.end());
  }
  wmtest::WriteFile(users, all);
  const std::size_t failing = 649;  // 0-based
  const JobsRun clean = Convert(pristine, dir / "run", 1);
  ASSERT_EQ(clean.result.exitCode, 0) << clean.result.transcript;
  const Bytes& cleanUsers = clean.tree.at("corvanta/data/USERS.DAT");
  ASSERT_EQ(cleanUsers.size(), 1200 * kTgtUser);

  std::vector<JobsRun> runs;
  for (int jobs : {1, 4, 4, 8}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    wm::fs::InjectFileFault("users.dat", FaultKind::DiskFull, std::int64_t(failing * kTgtUser + 100));
    JobsRun r = Convert(pristine, dir / "run", jobs);
    wm::fs::InjectFileFault("", FaultKind::DiskFull);
    EXPECT_EQ(r.result.exitCode, 101);
    // The last count shown, then the report.
    EXPECT_NE(r.transcript.find("Converting user number [650] of [1200] Users\n"
                                "Runtime error 101 at write corvanta\\data\\users.dat: "
                                "No space left on device\n"),
              std::string::npos)
        << r.transcript;
    const Bytes& left = r.tree.at("corvanta/data/USERS.DAT");
    EXPECT_EQ(left.size(), failing * kTgtUser);
    EXPECT_TRUE(StartsWith(cleanUsers, left));
    runs.push_back(std::move(r));
    EXPECT_EQ(FirstDifference(runs[0].transcript, runs.back().transcript), "");
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace

namespace {

// ---- units that use one file under other names ---------------------------

// An UPLOADS.DAT record whose listing lies in the data directories, or,
// with `areaDir`, in its area's directory (flag member 2 at 163).
Bytes Area(const std::string& listing, const std::string& areaDir = "") {
  Bytes r = wmtest::FileArea(listing);
  if (!areaDir.empty()) {
    wmtest::SetStr(r, 54, areaDir);
    r[163] = 0x04;
  }
  return r;
}

Bytes Listing(std::size_t entries, const std::string& tag) {
  Bytes out;
  for (std::size_t i = 0; i < entries; ++i) {
    const Bytes e = wmtest::Entry(tag + std::to_string(100000 + i) + ".ZIP");
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// The sample's file areas replaced by `areas`, its listings by `listings`
// (names under wendmoor/data).
void FileAreas(const std::string& root, const std::vector<Bytes>& areas,
               const std::vector<std::pair<std::string, Bytes>>& listings) {
  const std::string data = root + "/wendmoor/data/";
  for (const std::string& name : wmtest::ListDir(data))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".DIR") std::remove((data + name).c_str());
  wmtest::WriteFile(data + "UPLOADS.DAT", wmtest::Join(areas));
  for (const auto& [name, bytes] : listings) wmtest::WriteFile(data + name, bytes);
}

// A listing named in two cases, the second kept in the target's data
// directory: the second area rewrites in place what the first converted.
void OneListingInTwoCases(const std::string& root) {
  FileAreas(root, {Area("utils"), Area("UTILS", "corvanta\\data\\")}, {{"UTILS.DIR", Listing(3000, "U")}});
}

// Two source listings that differ only in case (so two files, each found
// by its own spelling) with one target, and an area between them whose
// listing ends in a part of an entry: the run ends there, and the target
// holds the first one's entries.
void TwoSourcesOneTargetAndAFailureBetween(const std::string& root) {
  Bytes bad = Listing(2, "B");
  bad.resize(bad.size() + 10, 'x');
  FileAreas(root, {Area("games"), Area("BAD"), Area("GAMES")},
            {{"games.DIR", Listing(3000, "g")}, {"GAMES.DIR", Listing(5, "G")}, {"BAD.DIR", bad}});
}

// The .HDR and .DAT of the sample's SYSOP area are links to GENERAL's
// (not there before the run): SYSOP's two messages take the place of
// GENERAL's many.
void MessageFilesLinkedToAnEarlierArea(const std::string& root) {
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("Message " + std::to_string(i) + "\r\n");
  wmtest::WriteFile(root + "/wendmoor/msgs/GENERAL.BRD", wmtest::Brd(texts));
  wmtest::WriteFile(root + "/wendmoor/msgs/GENERAL.MIX", Bytes(25 * texts.size(), 0));
  wmtest::WriteFile(root + "/wendmoor/msgs/SYSOP.BRD", wmtest::Brd({"One\r\n", "Two\r\n"}));
  wmtest::WriteFile(root + "/wendmoor/msgs/SYSOP.MIX", wmtest::Join({wmtest::Index(1), wmtest::Index(2)}));
  for (const char* ext : {"HDR", "DAT"})
    ASSERT_EQ(::symlink((std::string("GENERAL.") + ext).c_str(),
                        (root + "/corvanta/msgs/SYSOP." + ext).c_str()), 0);
}

struct SharedFileCase {
  const char* name;
  void (*build)(const std::string& root);
  int exitCode;
  const char* file;  // a target whose size the sequential run sets
  std::size_t size;
};

void PrintTo(const SharedFileCase& c, std::ostream* os) { *os << c.name; }

const SharedFileCase kSharedFileCases[] = {
    {"OneListingInTwoCases", OneListingInTwoCases, 0, "corvanta/data/UTILS.DIR", 3000 * 146},
    {"TwoSourcesOneTargetAndAFailureBetween", TwoSourcesOneTargetAndAFailureBetween, 100,
     "corvanta/data/GAMES.DIR", 3000 * 146},
    {"MessageFilesLinkedToAnEarlierArea", MessageFilesLinkedToAnEarlierArea, 0,
     "corvanta/msgs/GENERAL.HDR", 2 * 326},
};

class WorkersSharedFile : public ::testing::TestWithParam<SharedFileCase> {};

// A unit that uses a file an earlier unit used, under another spelling or
// another name, is prepared where the sequential run prepares it: every
// job count leaves the trees, the screen and the exit code of --jobs 1.
TEST_P(WorkersSharedFile, EveryJobCountGivesTheSequentialRun) {
  const SharedFileCase& c = GetParam();
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  c.build(pristine);
  if (HasFatalFailure()) return;
  const JobsRun one = Convert(pristine, dir / "jobs1", 1);
  EXPECT_EQ(one.result.exitCode, c.exitCode) << one.result.transcript;
  ASSERT_TRUE(one.tree.count(c.file)) << c.file;
  EXPECT_EQ(one.tree.at(c.file).size(), c.size);
  for (int jobs : {2, 4, 4, 8}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const JobsRun many = Convert(pristine, dir / ("jobs" + std::to_string(jobs)), jobs);
    EXPECT_EQ(many.result.exitCode, one.result.exitCode);
    EXPECT_EQ(FirstDifference(one.transcript, many.transcript), "");
    EXPECT_EQ(TreeDifferences(one.tree, many.tree), "");
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkersSharedFile, ::testing::ValuesIn(kSharedFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the files read -------------------------------------------------------

// The sample with its last file area's listing renamed PROGRAM, as the
// third's: the last area's create truncates what the third wrote, no
// source. The in-place listings before the third give back the numbers of
// the files they replace, which the system may give the third one's target
// (not on every run: the sequential run is repeated); it is never taken
// for a file read, at any job count, nor in the rehearsal.
TEST(WorkersReadFiles, ATargetMadeAfterAnInPlaceListingIsNeverASourceRewritten) {
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  const std::string uploads = pristine + "/wendmoor/data/UPLOADS.DAT";
  Bytes areas = wmtest::ReadFile(uploads);
  ASSERT_EQ(areas.size(), 6u * 237);
  std::fill(areas.begin() + 5 * 237 + 41, areas.begin() + 5 * 237 + 54, 0);
  wmtest::SetStr(areas, 5 * 237 + 41, "PROGRAM");
  wmtest::WriteFile(uploads, areas);

  // The rows as one line: a notice may be broken at 80 columns.
  auto said = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
    return t.find("is read from the old installation") != std::string::npos;
  };
  std::vector<JobsRun> runs;
  for (int jobs : {1, 1, 1, 1, 1, 1, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs) + ", run " + std::to_string(runs.size() + 1));
    runs.push_back(Convert(pristine, dir / "run", jobs));
    EXPECT_EQ(runs.back().result.exitCode, 0);
    EXPECT_FALSE(said(runs.back().transcript)) << runs.back().transcript;
    EXPECT_EQ(FirstDifference(runs[0].transcript, runs.back().transcript), "");
  }
  const RunResult check = wmtest::RunProgram(kKeys, pristine, {"--no-log", "--check"});
  EXPECT_EQ(check.exitCode, 0) << check.transcript;
  EXPECT_FALSE(said(check.transcript)) << check.transcript;
}

}  // namespace
