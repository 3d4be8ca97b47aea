// The rehearsal (--check) end to end: every problem of an installation
// listed in one go with the verdict and exit code, and both trees exactly
// as they were, bytes and modification times.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/byte_sizes.h"
#include "support/tree.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

using wmtest::Bytes;
using wmtest::StateOf;
using wmtest::TreeState;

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
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun()) {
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

// Before the first question, on the first row, the rehearsal says what it
// is; a conversion's first row is the banner.
TEST(Rehearsal, SaysOnItsFirstRowBeforeAnyQuestionThatNothingWillBeWritten) {
  const std::string said = "Rehearsal (--check): every step is checked, and nothing will be written.";
  wmtest::TempDir dir;
  wmtest::RunResult r = wmtest::RunProgram("N\n", dir.path(), {"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_EQ(r.Row(1), said);
  EXPECT_EQ(r.Row(2).rfind("Wendmoor 2.7 --> Corvanta 1.00", 0), 0u) << r.Row(2);
  EXPECT_EQ(r.transcript.rfind(said + "\n", 0), 0u) << r.transcript;
  EXPECT_NE(r.transcript.find("Would you like to continue? [N]"), std::string::npos) << r.transcript;

  wmtest::RunResult plain = wmtest::RunProgram("N\n", dir.path());
  EXPECT_EQ(plain.Row(1).rfind("Wendmoor 2.7 --> Corvanta 1.00", 0), 0u) << plain.Row(1);
  EXPECT_EQ(plain.transcript.find("Rehearsal"), std::string::npos) << plain.transcript;
}

// The space check's sizes as a person reads them, the exact count beside
// the two that decide whether the files fit: what is written and the most
// taken at once.
TEST(Rehearsal, SaysSizesInUnitsWithTheExactBytesBesideThoseThatDecide) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path(), {"--check"});
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::size_t at = r.transcript.find("\nSpace:\n");
  ASSERT_NE(at, std::string::npos) << r.transcript;
  const std::string space = r.transcript.substr(at, r.transcript.find("\n\n", at) - at);
  const std::string size = R"(([0-9]+(?:\.[0-9])? [kMGTPE]B|[0-9]{1,3} bytes?))";
  const std::string exact = R"(\(([0-9]{1,3}(?: [0-9]{3})*) bytes?\))";
  const std::regex toWrite("\n    " + size + " to write(?: " + exact + ")?, " + size + " free\n");
  const std::regex taken("\n    at most " + size + "(?: " + exact +
                         ")? taken there, in blocks of ([0-9 ]+) bytes\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(space, m, toWrite)) << space;
  auto Number = [](std::string digits) {
    std::erase(digits, ' ');
    return std::stoll(digits);
  };
  // The sample writes more than a kilobyte: the exact count is beside it,
  // and the size is that count's.
  ASSERT_TRUE(m[2].matched) << space;
  EXPECT_EQ(m[1].str(), wm::ReadableSize(Number(m[2].str())));
  ASSERT_TRUE(std::regex_search(space, m, taken)) << space;
  ASSERT_TRUE(m[2].matched) << space;
  EXPECT_EQ(m[1].str(), wm::ReadableSize(Number(m[2].str())));
  EXPECT_EQ(Number(m[2].str()) % Number(m[3].str()), 0) << space;  // whole blocks
  // No count of bytes left raw.
  EXPECT_FALSE(std::regex_search(space, std::regex("[0-9]{4,} bytes"))) << space;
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
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun()) stops += wm::note::Ends(n.kind);
  EXPECT_EQ(stops, 1) << r.transcript;
  // The steps after it are rehearsed all the same.
  EXPECT_NE(r.transcript.find("ZLOG.DAT to HISTORY.DAT ..."), std::string::npos);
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

// Steps with more findings of a kind than the report keeps: 120 message
// areas whose message base is not there; 150 file areas whose listings are
// not there and 120 whose listings are rewritten in place. The report lists
// the first 100 of each kind in each step and a line for the rest, with the
// counts whole; with --log the log has every finding, those not listed
// right after the ones listed in their step.
std::string Numbered(char letter, int k) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%03d", letter, k % 1000);
  return name;
}

// A kind of finding past the ones kept: the names it is raised for (the
// letter, 1 to `count`), its text after the name, and the report's line
// for those not listed.
struct Overflow {
  char letter;
  int count;
  const char* text;
  const char* more;
};
const Overflow kSkips{'B', 120, " File NOT Found. Skipping.", "    and 20 more skip findings, "};
const Overflow kEmpty{'L', 150, ".DIR not found, empty listing created.",
                      "    and 50 more empty listing findings, "};
const Overflow kInPlace{'P', 120, ".DIR rewritten in place with its converted entries.",
                        "    and 20 more in-place findings, "};

void ManyFindingsInTwoSteps(const wmtest::SmallInstall& in) {
  wmtest::Complete(in);
  std::vector<Bytes> boards{wmtest::Board("General", "GENERAL")};
  for (int k = 1; k <= kSkips.count; ++k) boards.push_back(wmtest::Board("Gone", Numbered('B', k)));
  in.Put("data/BOARDS.DAT", wmtest::Join(boards));
  std::vector<Bytes> areas{wmtest::FileArea("FILES")};
  for (int k = 1; k <= kEmpty.count; ++k) areas.push_back(wmtest::FileArea(Numbered('L', k)));
  wmtest::MakeDirs(in.Src("files"));
  for (int k = 1; k <= kInPlace.count; ++k) {
    Bytes area = wmtest::FileArea(Numbered('P', k));
    wmtest::SetStr(area, 54, "wendmoor\\files\\");
    area[163] = 0x04;  // the listing is kept in the area's directory
    areas.push_back(area);
    in.Put("files/" + Numbered('P', k) + ".DIR", wmtest::Entry("A.ZIP"));
  }
  in.Put("data/UPLOADS.DAT", wmtest::Join(areas));
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1)
    out.push_back(text.substr(p, q - p));
  return out;
}

std::string NoBlanks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n'; }), s.end());
  return s;
}

// The names the findings of `o` in `text` are for, in order (blanks and
// line ends left out, so that a finding the 80 columns wrapped reads as one).
std::vector<std::string> Noticed(const std::string& text, const Overflow& o) {
  const std::string flat = NoBlanks(text), what = NoBlanks(o.text);
  std::vector<std::string> out;
  for (std::size_t at = flat.find(what); at != std::string::npos; at = flat.find(what, at + 1))
    if (at >= 4 && flat[at - 4] == o.letter) out.push_back(flat.substr(at - 4, 4));
  return out;
}

std::vector<std::string> Names(char letter, int from, int to) {
  std::vector<std::string> out;
  for (int k = from; k <= to; ++k) out.push_back(Numbered(letter, k));
  return out;
}

// The lines of the finding of `o` for the name numbered `k`: its first line
// and the indented ones below it.
std::vector<std::string> FindingOf(const std::vector<std::string>& lines, const Overflow& o, int k) {
  const std::string first = Numbered(o.letter, k) + o.text;
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (out.empty() ? l.rfind("    ", 0) == 0 && l.find(first) != std::string::npos
                    : l.rfind("      ", 0) == 0) {
      out.push_back(l);
    } else if (!out.empty()) {
      break;
    }
  }
  return out;
}

// The findings of `o` past the first 100, as the log has the 100th.
std::vector<std::string> ExpectedPast(const std::vector<std::string>& log, const Overflow& o) {
  std::vector<std::string> out;
  const std::vector<std::string> model = FindingOf(log, o, 100);
  EXPECT_EQ(model.size(), 3u) << o.text;
  for (int k = 101; k <= o.count; ++k)
    for (std::string l : model) {
      const std::string from = Numbered(o.letter, 100), to = Numbered(o.letter, k);
      for (std::size_t at = l.find(from); at != std::string::npos; at = l.find(from, at + 1))
        l.replace(at, from.size(), to);
      out.push_back(l);
    }
  return out;
}

struct PastKept {
  const char* jobs;
  bool log;
};

void PrintTo(const PastKept& c, std::ostream* os) {
  *os << "--jobs " << c.jobs << (c.log ? " with a log" : " without a log");
}

class RehearsalPastTheKeptFindings : public ::testing::TestWithParam<PastKept> {};

TEST_P(RehearsalPastTheKeptFindings, TheFirstHundredOfEachKindThenOneLineWithTheCountsWhole) {
  const PastKept& c = GetParam();
  wmtest::SmallInstall in;
  ManyFindingsInTwoSteps(in);
  const std::string logPath = in.root / "check.log";
  std::vector<std::string> args{"--check", "--jobs", c.jobs};
  if (c.log) args.insert(args.end(), {"--log", logPath});
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), args);
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string where = c.log ? "every one in the log." : "not kept.";

  const std::string flat = NoBlanks(r.transcript);
  for (const auto& [step, findings] : {std::pair{"Message bases ", "120 warnings and no note"},
                                        {"File listings (*.DIR) ", "150 warnings and 120 notes"}}) {
    std::string line = step;
    line.resize(44, '.');
    line += ' ';
    line += findings;
    EXPECT_NE(flat.find(NoBlanks(line)), std::string::npos) << line << "\n" << r.transcript;
  }
  for (const Overflow* o : {&kSkips, &kEmpty, &kInPlace}) {
    EXPECT_EQ(Noticed(r.transcript, *o), Names(o->letter, 1, 100)) << o->text;
    EXPECT_NE(flat.find(NoBlanks(o->more + where)), std::string::npos) << o->more << "\n" << r.transcript;
  }
  for (const std::string& line :
       {std::string("Source files the conversion would rewrite in place: 120"),
        "  and 20 more in-place findings, " + where,
        std::string("Verdict: the conversion would complete with 270 warnings and 120 notes.")})
    EXPECT_NE(flat.find(NoBlanks(line)), std::string::npos) << line << "\n" << r.transcript;
  // The list of in-place sources names the first 100.
  EXPECT_NE(flat.find(NoBlanks(in.Src("files/P100.DIR"))), std::string::npos);
  EXPECT_EQ(flat.find(NoBlanks(in.Src("files/P101.DIR"))), std::string::npos);

  if (!c.log) {
    EXPECT_FALSE(wmtest::Exists(logPath));
    return;
  }
  // The log: in each step, after the findings listed, every other one as
  // the report would show it, in the order raised, and then the step's
  // lines for them; the rest is the report as shown, under its header.
  const std::vector<std::string> log = LinesOf(wmtest::ReadText(logPath));
  struct Block {
    std::vector<std::string> lines;
    const Overflow* next;  // whose line follows the block
  };
  std::vector<std::string> listings = ExpectedPast(log, kEmpty);
  for (const std::string& l : ExpectedPast(log, kInPlace)) listings.push_back(l);
  const Block blocks[] = {{ExpectedPast(log, kSkips), &kSkips}, {listings, &kEmpty}};
  std::vector<bool> inBlock(log.size(), false);
  inBlock[0] = true;  // the header
  for (const Block& b : blocks) {
    ASSERT_FALSE(b.lines.empty());
    const auto from = std::find(log.begin(), log.end(), b.lines.front());
    ASSERT_NE(from, log.end()) << b.lines.front();
    const std::size_t at = std::size_t(from - log.begin());
    ASSERT_GE(log.size() - at, b.lines.size() + 1);
    EXPECT_EQ(std::vector<std::string>(from, from + std::ptrdiff_t(b.lines.size())), b.lines);
    EXPECT_EQ(log[at + b.lines.size()], b.next->more + where);
    for (std::size_t k = at; k < at + b.lines.size(); ++k) inBlock[k] = true;
  }
  std::string rest;
  for (std::size_t k = 0; k < log.size(); ++k)
    if (!inBlock[k]) rest += log[k] + "\n";
  EXPECT_EQ(NoBlanks(rest), flat);
}

INSTANTIATE_TEST_SUITE_P(JobsAndLog, RehearsalPastTheKeptFindings,
                         ::testing::Values(PastKept{"1", true}, PastKept{"4", true},
                                           PastKept{"1", false}, PastKept{"4", false}),
                         [](const ::testing::TestParamInfo<PastKept>& i) {
                           return std::string("Jobs") + i.param.jobs + (i.param.log ? "Log" : "NoLog");
                         });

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
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun()) out.emplace_back(n.kind, n.text, n.hostPath);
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

namespace {

// Over a converted target every file exists already: the rehearsal counts
// them all and names the first five, each with the size it has.
TEST(Rehearsal, TheTargetsThatExistAreCountedAndTheFirstFiveNamed) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  wmtest::RunResult first = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.transcript;
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path(), {"--check"});
  const std::string head = "Target files that exist already and are not empty: ";
  const std::size_t at = r.transcript.find(head);
  ASSERT_NE(at, std::string::npos) << r.transcript;
  std::istringstream lines(r.transcript.substr(at + head.size()));
  std::size_t count = 0;
  lines >> count;
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(line, "  (the target is not fresh, or was converted before)");
  ASSERT_GT(count, 5u) << r.transcript;
  std::set<std::string> named;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(std::getline(lines, line));
    // "  HOST (12 kB)", the host a file of the target as it is, its size as
    // a person reads it.
    const std::size_t open = line.rfind(" (");
    ASSERT_NE(open, std::string::npos) << line;
    const std::string host = line.substr(2, open - 2);
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0) << line;
    EXPECT_EQ(line.substr(open), " (" + wm::ReadableSize(st.st_size) + ")");
    EXPECT_EQ(host.rfind(dir / "corvanta/", 0), 0u) << line;
    EXPECT_TRUE(named.insert(host).second) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "  and " + std::to_string(count - 5) + " more");
}

}  // namespace

namespace {

// In one step a note met before a warning (a listing rewritten in place,
// then one not found): the step's line counts both, its warning is listed
// before its note.
TEST(Rehearsal, AStepListsItsWarningsBeforeItsNotes) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  Bytes kept = wmtest::FileArea("KEPT");
  wmtest::SetStr(kept, 54, "wendmoor\\files\\");
  kept[163] = 0x04;  // the listing is kept in the area's directory: rewritten there
  wmtest::MakeDirs(in.Src("files"));
  in.Put("files/KEPT.DIR", wmtest::Entry("C.ZIP"));
  in.Put("data/UPLOADS.DAT", wmtest::Join({kept, wmtest::FileArea("GONE")}));
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string flat = Flat(r.transcript);
  const std::size_t step = flat.find("File listings (*.DIR) ...................... 1 warning and 1 note");
  const std::size_t warning = flat.find("GONE.DIR not found, empty listing created.");
  const std::size_t note = flat.find("KEPT.DIR rewritten in place");
  ASSERT_NE(step, std::string::npos) << r.transcript;
  EXPECT_LT(step, warning);
  EXPECT_LT(warning, note) << r.transcript;
  EXPECT_NE(note, std::string::npos);
}

}  // namespace
