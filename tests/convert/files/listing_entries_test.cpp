// A big listing converted in ranges by several workers against the same
// listing converted block by block on one: the same rows, notices, counts
// and files, when all goes well and when a read or a write fails part way.
#include "convert/files/listing_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "convert/files/file_listings.h"
#include "convert/tallies.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"
#include "platform/run/workers.h"
#include "support/fixture.h"
#include "support/fresh_notices.h"
#include "support/harness.h"
#include "support/small_install.h"
#include "support/step_env.h"
#include "support/tree.h"

namespace {

using wm::Byte;
using wm::fs::FaultKind;
using wmtest::Bytes;

constexpr std::int64_t kEntry = 146;
// The block the conversion reads at a time, and a listing well past the
// size from which the workers share it out.
constexpr std::int64_t kBlock = 512;
constexpr std::int64_t kBig = 40000;
constexpr std::int64_t kInPlace = 36000;

// An UPLOADS.DAT record: listing name Str[12] at 41, area directory at 54,
// flag set at 163 (member 2: the listing lies in the area directory).
Bytes Area(const std::string& listing, const std::string& dir = "", bool inAreaDir = false) {
  Bytes rec(237, 0);
  wmtest::SetStr(rec, 0, "Area " + listing);
  wmtest::SetStr(rec, 41, listing);
  wmtest::SetStr(rec, 54, dir);
  rec[163] = inAreaDir ? 0x04 : 0x01;
  return rec;
}

// Entry i: every byte set, the bytes past each string and those the target
// does not carry (78, 136-145) included, each entry unlike its neighbours.
void PutEntry(Byte* e, std::int64_t i) {
  for (std::int64_t k = 0; k < kEntry; ++k) e[k] = std::uint8_t(0x41 + (i * 7 + k * 3) % 61);
  e[0] = 10;                                         // Str[12]: "F" and nine of the pattern
  e[1] = 'F';
  e[13] = std::uint8_t(20 + i % 41);                 // Str[60]
  e[83] = std::uint8_t(i % 37);                      // Str[36]
  e[120] = std::uint8_t(i % 9);                      // Str[8]
  e[129] = std::uint8_t(i);                          // u16
  e[130] = std::uint8_t(i >> 8);
}

Bytes Listing(std::int64_t count, std::int64_t seed) {
  Bytes out(std::size_t(count * kEntry));
  for (std::int64_t i = 0; i < count; ++i) PutEntry(out.data() + i * kEntry, i + seed);
  return out;
}

// The target of a listing, from both layouts' offsets: each string's length
// and characters with zeros after them, the raw fields as they were, 78
// and 136-145 zero.
Bytes Converted(const Bytes& src) {
  Bytes out(src.size(), 0);
  for (std::size_t at = 0; at + kEntry <= src.size(); at += kEntry) {
    const Byte* s = src.data() + at;
    Byte* t = out.data() + at;
    for (auto [off, cap] : {std::pair{0, 12}, {13, 60}, {83, 36}, {120, 8}}) {
      const int len = std::min<int>(s[off], cap);
      t[off] = Byte(len);
      for (int k = 1; k <= len; ++k) t[off + k] = s[off + k];
    }
    for (auto [off, n] : {std::pair{74, 4}, {79, 4}, {129, 7}})
      for (int k = 0; k < n; ++k) t[off + k] = s[off + k];
  }
  out.resize(src.size() / kEntry * kEntry);
  return out;
}

Bytes Prefix(const Bytes& b, std::int64_t entries) {
  return Bytes(b.begin(), b.begin() + entries * kEntry);
}

// What one run of the step shows and leaves.
struct Outcome {
  int exit = -1;
  std::string screen;
  std::vector<std::string> notices;
  std::int64_t entries = 0;  // the step's count of listing entries
  Bytes small, big, inPlace;
  std::vector<std::string> tgt, place;  // the two target directories' names
  bool operator==(const Outcome&) const = default;
};

// A fault to arm for a run: in the file whose name ends so, at that byte.
struct Fault {
  std::string file;
  FaultKind kind = FaultKind::ShortRead;
  std::int64_t at = -1;
};

class ListingRanges : public ::testing::Test {
 protected:
  void SetUp() override {
    wmtest::MakeDirs(env_ / "files/place");
    wm::WorkerPool pool(4);
    ASSERT_TRUE(wm::ConvertsInRanges(kInPlace, &pool)) << "the listings must be big ones";
    ASSERT_FALSE(wm::ConvertsInRanges(kBig, nullptr));
  }

  // The three sources, afresh: a small listing, a big one into the target's
  // data directory, a big one in its area's directory rewritten in place.
  void PutSources() {
    env_.Put("src/UPLOADS.DAT", wmtest::Join({Area("SMALL"), Area("BIG"),
                                              Area("PLACE", "files\\place\\", true)}));
    env_.Put("src/SMALL.DIR", small_);
    env_.Put("src/BIG.DIR", big_);
    env_.Put("files/place/PLACE.DIR", inPlace_);
  }

  Outcome RunWith(int jobs, const Fault& fault = {}) {
    wmtest::RemoveTree(env_ / "tgt");
    wmtest::MakeDirs(env_ / "tgt");
    PutSources();
    wm::ResetConsole();
    wm::fs::ForgetReads();
    const wmtest::FreshNotices fresh;
    wm::note::BeginStep("File listings");
    env_.UseWorkers(jobs);
    if (!fault.file.empty()) wm::fs::InjectFileFault(fault.file, fault.kind, fault.at);
    Outcome o;
    o.exit = wmtest::RunStep(wm::ConvertFileListings);
    wm::fs::InjectFileFault("", fault.kind);
    env_.UseWorkers(1);
    for (int row = 1; row <= 25; ++row) o.screen += wmtest::ScreenRow(row) + "\n";
    for (const wm::note::Notice& n : wm::note::All()) o.notices.push_back(wm::note::Line(n));
    o.entries = wm::note::Steps().back().tallies[wm::tally::kListingEntries];
    auto get = [&](const std::string& rel) { return env_.Has(rel) ? env_.Get(rel) : Bytes{}; };
    o.small = get("tgt/SMALL.DIR");
    o.big = get("tgt/BIG.DIR");
    o.inPlace = get("files/place/PLACE.DIR");
    o.tgt = wmtest::ListDir(env_ / "tgt");
    o.place = wmtest::ListDir(env_ / "files/place");
    return o;
  }

  // The step at 2, 4 and 8 workers against one worker's.
  void ExpectEveryJobCountGives(const Outcome& one, const Fault& fault = {}) {
    for (int jobs : {2, 4, 8}) {
      SCOPED_TRACE("--jobs " + std::to_string(jobs));
      const Outcome many = RunWith(jobs, fault);
      EXPECT_EQ(many.exit, one.exit);
      EXPECT_EQ(many.screen, one.screen);
      EXPECT_EQ(many.notices, one.notices);
      EXPECT_EQ(many.entries, one.entries);
      EXPECT_EQ(wmtest::FirstDifference(many.big, one.big), -1);
      EXPECT_EQ(wmtest::FirstDifference(many.inPlace, one.inPlace), -1);
      EXPECT_EQ(many.small, one.small);
      EXPECT_EQ(many.tgt, one.tgt);
      EXPECT_EQ(many.place, one.place);
    }
  }

  wmtest::StepEnv env_{wmtest::StepEnv::Tree::kFlat};
  const Bytes small_ = Listing(300, 1);
  Bytes big_ = Listing(kBig, 5);
  const Bytes inPlace_ = Listing(kInPlace, 9);
};

TEST_F(ListingRanges, EveryJobCountConvertsEveryEntryAsOneWorkerDoes) {
  const Outcome one = RunWith(1);
  ASSERT_EQ(one.exit, -1) << one.screen;
  EXPECT_EQ(wmtest::FirstDifference(one.big, Converted(big_)), -1);
  EXPECT_EQ(wmtest::FirstDifference(one.inPlace, Converted(inPlace_)), -1);
  EXPECT_EQ(one.small, Converted(small_));
  EXPECT_EQ(one.entries, 300 + kBig + kInPlace);
  EXPECT_EQ(one.place, std::vector<std::string>{"PLACE.DIR"});
  ASSERT_EQ(one.notices.size(), 1u);
  EXPECT_NE(one.notices[0].find("files\\place\\PLACE.DIR rewritten in place"), std::string::npos);
  ExpectEveryJobCountGives(one);
}

// A big listing that ends inside an entry: every whole entry converted,
// then the short read, at every job count.
TEST_F(ListingRanges, ATrailingPartialEntryFailsOnceEveryWholeEntryIsWritten) {
  big_.resize(big_.size() + 60, 0x33);
  const Outcome one = RunWith(1);
  ASSERT_EQ(one.exit, wm::rte::kShortRead) << one.screen;
  EXPECT_EQ(wmtest::FirstDifference(one.big, Converted(big_)), -1);
  EXPECT_EQ(one.big.size(), std::size_t(kBig * kEntry));
  EXPECT_EQ(one.inPlace, inPlace_);
  ExpectEveryJobCountGives(one);
}

struct FailingCase {
  const char* what;
  Fault fault;
  int exit;
  // The entries of BIG.DIR's target left (-1: not made), and whether the
  // listing in place is left as it was.
  std::int64_t bigLeft;
  bool inPlaceIntact;
  std::int64_t bigBytes = -1;  // when the target ends inside an entry
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.what; }

class ListingRangesFailing : public ListingRanges,
                             public ::testing::WithParamInterface<FailingCase> {};

// A read or a write that fails part way: the same report, the same count
// and the same bytes left as one worker leaves, at every job count.
TEST_P(ListingRangesFailing, LeaveWhatOneWorkerLeaves) {
  const FailingCase& c = GetParam();
  const Outcome one = RunWith(1, c.fault);
  ASSERT_EQ(one.exit, c.exit) << one.screen;
  const Bytes converted = Converted(big_);
  if (c.bigBytes >= 0) {
    EXPECT_EQ(one.big, Bytes(converted.begin(), converted.begin() + c.bigBytes));
  } else {
    EXPECT_EQ(one.big.size(), std::size_t(c.bigLeft * kEntry));
    EXPECT_EQ(one.big, Prefix(converted, c.bigLeft));
  }
  if (c.inPlaceIntact) {
    EXPECT_EQ(one.inPlace, inPlace_);
  }
  EXPECT_EQ(one.place, std::vector<std::string>{"PLACE.DIR"}) << "no temporary is left";
  ExpectEveryJobCountGives(one, c.fault);
}

constexpr std::int64_t kRange = 8 * kBlock;  // the entries of all but the last range

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingRangesFailing,
    ::testing::Values(
        // A block read that fails gives nothing: the blocks before it stay.
        FailingCase{"a read inside a middle range", {"BIG.DIR", FaultKind::ShortRead,
                    (3 * kRange + 700) * kEntry + 5}, wm::rte::kShortRead,
                    3 * kRange + 512, true},
        FailingCase{"a read of a range's first block", {"BIG.DIR", FaultKind::ShortRead,
                    2 * kRange * kEntry}, wm::rte::kShortRead, 2 * kRange, true},
        FailingCase{"a read of the last block", {"BIG.DIR", FaultKind::ShortRead,
                    (kBig - 1) * kEntry}, wm::rte::kShortRead, kBig / kBlock * kBlock, true},
        // A disk that fills at a byte keeps the bytes before it.
        FailingCase{"a write inside a middle range", {"tgt\\BIG.DIR", FaultKind::DiskFull,
                    (4 * kRange + 1000) * kEntry + 77}, wm::rte::kDiskFull, 0, true,
                    (4 * kRange + 1000) * kEntry + 77},
        FailingCase{"a write of the last range", {"tgt\\BIG.DIR", FaultKind::DiskFull,
                    (kBig - 3) * kEntry}, wm::rte::kDiskFull, kBig - 3, true},
        // A failure before the big listing: what it began is undone.
        FailingCase{"a read of the listing before", {"SMALL.DIR", FaultKind::ShortRead,
                    5 * kEntry}, wm::rte::kShortRead, 0, true},
        // The listing in place stays as it was, its temporary gone.
        FailingCase{"a read of the listing in place", {"PLACE.DIR", FaultKind::ShortRead,
                    (kRange + 3) * kEntry}, wm::rte::kShortRead, kBig, true},
        FailingCase{"a write of the listing in place", {"PLACE.DIR", FaultKind::DiskFull,
                    (5 * kRange + 9) * kEntry}, wm::rte::kDiskFull, kBig, true}),
    [](const ::testing::TestParamInfo<FailingCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Going on past a failed listing (--keep-going): the big listing is left
// where its read failed, the next one converted, at every job count.
TEST_F(ListingRanges, AListingLeftPartWayLeavesTheSameAndTheNextIsConverted) {
  env_.run.options.keepGoing = true;
  const Fault fault{"BIG.DIR", FaultKind::ShortRead, (2 * kRange + 1) * kEntry};
  const Outcome one = RunWith(1, fault);
  ASSERT_EQ(one.exit, -1) << one.screen;
  EXPECT_EQ(one.big, Prefix(Converted(big_), 2 * kRange));
  EXPECT_EQ(wmtest::FirstDifference(one.inPlace, Converted(inPlace_)), -1);
  EXPECT_NE(one.screen.find("File listing BIG.DIR left"), std::string::npos) << one.screen;
  ExpectEveryJobCountGives(one, fault);
  env_.run.options.keepGoing = false;
}

}  // namespace

namespace {

// ---- whole runs ------------------------------------------------------------

// The transcript with what the machine decides put aside: the time taken,
// and the space and files the rehearsal finds free.
std::string Timeless(const std::string& t) {
  static const std::regex machine(
      R"((Time taken: [^\n]*)|(, [0-9.]+ [kMGTPE]?B free)|([0-9]+ more can be made))");
  return std::regex_replace(t, machine, "<machine's>");
}

// The first line where two transcripts differ, or nothing.
std::string FirstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream as(a), bs(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ga = bool(std::getline(as, la)), gb = bool(std::getline(bs, lb));
    if (!ga && !gb) return "";
    if (!ga || !gb || la != lb)
      return "line " + std::to_string(line) + ": \"" + (ga ? la : "(end)") + "\" against \"" +
             (gb ? lb : "(end)") + "\"";
  }
}

// The sample with two big listings: UTILS.DIR into the target's data
// directory, and GFX.DIR, kept in its area's directory, rewritten in place;
// UTILS.DIR cut inside its last entry when `cut`.
void BigListings(const std::string& root, bool cut) {
  Bytes utils = Listing(kBig, 3);
  if (cut) utils.resize(utils.size() - 100);
  wmtest::WriteFile(root + "/wendmoor/data/UTILS.DIR", utils);
  wmtest::WriteFile(root + "/wendmoor/files/gfx/GFX.DIR", Listing(kInPlace, 7));
}

struct WholeRun {
  int exit = -1;
  std::string transcript;
  wmtest::Snapshot tree;
};

// A copy of `pristine` at `root`, converted (or rehearsed) with `jobs` workers.
WholeRun RunWhole(const std::string& pristine, const std::string& root, int jobs,
                  std::vector<std::string> options) {
  wmtest::RemoveTree(root);
  wmtest::CopyTree(pristine, root);
  options.insert(options.end(), {"--no-log", "--no-sync", "--jobs", std::to_string(jobs)});
  const wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), root, options);
  return {r.exitCode, Timeless(r.transcript), wmtest::TakeSnapshot(root)};
}

struct WholeCase {
  const char* what;
  bool cut;
  std::vector<std::string> options;
  int exit;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.what; }

class ListingRangesRun : public ::testing::TestWithParam<WholeCase> {};

// The conversion and its rehearsal, with and without a listing that ends
// inside an entry, going on past it or not: the same screen, exit and
// trees at every job count.
TEST_P(ListingRangesRun, EveryJobCountGivesTheSequentialRun) {
  const WholeCase& c = GetParam();
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  BigListings(pristine, c.cut);
  const std::string root = dir / "run";
  const WholeRun one = RunWhole(pristine, root, 1, c.options);
  ASSERT_EQ(one.exit, c.exit) << one.transcript;
  const bool rehearsed = c.options.size() && c.options[0] == "--check";
  if (rehearsed) {
    EXPECT_TRUE(one.tree == wmtest::TakeSnapshot(pristine)) << "a rehearsal changes nothing";
    EXPECT_NE(one.transcript.find(" to write ("), std::string::npos) << one.transcript;
  } else {
    const Bytes utils = one.tree.at("corvanta/data/UTILS.DIR");
    EXPECT_EQ(utils.size(), std::size_t((c.cut ? kBig - 1 : kBig) * kEntry));
  }
  for (int jobs : {2, 4, 8}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const WholeRun many = RunWhole(pristine, root, jobs, c.options);
    EXPECT_EQ(many.exit, one.exit);
    EXPECT_EQ(FirstDifferentLine(one.transcript, many.transcript), "");
    EXPECT_TRUE(many.tree == one.tree);
    for (const auto& [path, bytes] : one.tree) {
      auto it = many.tree.find(path);
      EXPECT_TRUE(it != many.tree.end() && it->second == bytes) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingRangesRun,
    ::testing::Values(WholeCase{"Converted", false, {}, 0},
                      WholeCase{"Rehearsed", false, {"--check"}, 0},
                      WholeCase{"CutStops", true, {}, wm::rte::kShortRead},
                      WholeCase{"CutLeftGoingOn", true, {"--keep-going"}, wm::rte::kShortRead},
                      WholeCase{"CutRehearsedGoingOn", true, {"--check", "--keep-going"}, 0}),
    [](const ::testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.what); });

}  // namespace
