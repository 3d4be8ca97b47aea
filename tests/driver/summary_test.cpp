// The summary after the closing notes: every notice of the run again with
// the host file it concerns, the counts of each step, and the last line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tree.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

std::string SummaryOf(const wmtest::RunResult& r) {
  const std::size_t at = r.transcript.find("Summary of the conversion\n");
  return at == std::string::npos ? std::string() : r.transcript.substr(at);
}

std::string Flat(const std::string& s) {
  std::string out;
  for (char ch : s)
    if (ch != '\n') out += ch;
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string LastLine(const std::string& s) {
  const std::size_t end = s.find_last_not_of('\n');
  const std::size_t start = s.rfind('\n', end);
  return s.substr(start + 1, end - start);
}

struct Missing {
  const char* file;  // as it lies in the data directory
  const char* notice;
};

class SilentMissingFile : public ::testing::TestWithParam<Missing> {};

// A missing optional file made its step pass over its work without a word:
// now it is a notice in the summary, with the file's host path.
TEST_P(SilentMissingFile, IsANoticeInTheSummary) {
  const Missing& m = GetParam();
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/USER.LST", wmtest::User("SYSOP", 1));  // its macros are looked up
  in.Put("data/MACRO.LST", wmtest::Join({wmtest::Macros(""), wmtest::Macros("Hello")}));
  in.Drop(std::string("data/") + m.file);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = Flat(SummaryOf(r));
  EXPECT_NE(summary.find(m.notice), std::string::npos) << r.transcript;
  // The host path looked for: the name as the program wrote it, since no
  // file of any case was there.
  EXPECT_NE(Lower(summary).find(Lower(in.Src(std::string("data/") + m.file))), std::string::npos)
      << summary;
  // A file not found: the new board lacks its work, a warning.
  EXPECT_EQ(LastLine(r.transcript), "The conversion completed with 1 warning and no note.") << r.transcript;
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, SilentMissingFile,
    ::testing::Values(Missing{"USER.LST", "USER.LST not found: no users converted."},
                      Missing{"NETWORK.DAT", "NETWORK.DAT file NOT found, skipping conversion."},
                      Missing{"ZLOG.DAT", "ZLOG.DAT file NOT found: no call history converted."},
                      Missing{"MACRO.LST", "MACRO.LST not found: the users' macros are left empty."},
                      Missing{"NAMES.LST", "NAMES.LST not found: no user name index converted."},
                      Missing{"GFILES.DAT", "GFILES.DAT not found: no text areas converted."},
                      Missing{"VERBOSE.DAT",
                              "VERBOSE.DAT not found: no extended file descriptions converted."},
                      Missing{"CONFRENC.DAT", "CONFRENC.DAT not found: no conferences converted."}),
    [](const ::testing::TestParamInfo<Missing>& i) {
      std::string n = i.param.file;
      for (char& c : n)
        if (c == '.') c = '_';
      return n;
    });

TEST(Summary, CountsWhatEachStepDid) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/USER.LST", wmtest::Join({wmtest::User("SYSOP", 1), wmtest::User("GUEST", 0)}));
  in.Put("data/MACRO.LST", wmtest::Join({wmtest::Macros(""), wmtest::Macros("Hello")}));
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = Flat(SummaryOf(r));
  for (const char* line : {"USER.LST to USERS.DAT: 2 users converted, 1 with macros attached",
                           "File listings (*.DIR): 2 listing entries, 0 listings created empty",
                           "ZLOG.DAT to HISTORY.DAT: 2 call-history records",
                           "CONFRENC.DAT: 1 record copied", "Corvanta data",
                           "The conversion completed with no warning and no note."})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << SummaryOf(r);
}

// Each step's label names what it writes as the files are on disk: "USER.LST
// to USERS.DAT", and a step whose source and target share a name by that
// name alone. Every target a label names is there, spelt as it is named.
TEST(Summary, EachLabelNamesTheFilesItsStepCreatedAsTheyAreSpelt) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  std::vector<std::string> made = wmtest::ListDir(in.Tgt("data"));
  for (const std::string& name : wmtest::ListDir(in.Tgt(""))) made.push_back(name);
  const std::string summary = SummaryOf(r);
  const std::size_t steps = summary.find("Steps:\n");
  ASSERT_NE(steps, std::string::npos) << summary;
  std::istringstream lines(summary.substr(steps + 7));
  std::string line;
  std::size_t named = 0;
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    const std::size_t colon = line.find(": ");
    if (line.rfind("   ", 0) == 0 || colon == std::string::npos) continue;  // counts run on
    const std::string label = line.substr(2, colon - 2);
    const std::size_t to = label.find(" to ");
    std::string targets = to == std::string::npos ? label : label.substr(to + 4);
    if (targets.find('.') == std::string::npos || targets.find('*') != std::string::npos)
      continue;  // "Message bases", "File listings (*.DIR)": many files of the records' names
    for (std::size_t from = 0; from <= targets.size();) {
      const std::size_t slash = std::min(targets.find('/', from), targets.size());
      const std::string file = targets.substr(from, slash - from);
      EXPECT_NE(std::find(made.begin(), made.end(), file), made.end()) << label << ": " << file;
      ++named;
      from = slash + 1;
    }
  }
  // Every step with a fixed target: STRING.DAT, MBASES.DAT, CORVANTA.DAT and
  // NODE1.DAT, USERS.DAT, NETWORK.DAT, FBASES.DAT, USERS.IDX, TBASES.DAT,
  // EXTENDED.DAT, CONFRENC.DAT, HISTORY.DAT.
  EXPECT_EQ(named, 12u) << summary;
}

// The sample with its message directory renamed: every area is skipped, and
// every skip is in the summary, though the run completes with exit code 0.
TEST(Summary, KeepsEveryAreaSkippedForAMissingMessageDirectory) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  ASSERT_EQ(std::rename((dir / "wendmoor/msgs").c_str(), (dir / "wendmoor/old-msgs").c_str()), 0);
  wmtest::RunResult r = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nY\n", dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = SummaryOf(r);
  std::size_t skips = 0;
  for (std::size_t at = summary.find("Skipping."); at != std::string::npos;
       at = summary.find("Skipping.", at + 1))
    ++skips;
  EXPECT_GE(skips, 6u) << summary;
  EXPECT_NE(Flat(summary).find(dir / "wendmoor/msgs/"), std::string::npos) << summary;
  EXPECT_NE(LastLine(r.transcript).find("The conversion completed with "), std::string::npos);
  EXPECT_EQ(LastLine(r.transcript).find("no warning"), std::string::npos);
}

}  // namespace

namespace {

// A FileBase with a carriage return in it: its skip notice is shown again
// in the summary with the byte as its glyph, never as a line end that
// could forge a line.
TEST(Summary, DataInANoticeIsShownAsGlyphs) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/BOARDS.DAT", wmtest::Join({wmtest::Board("General", "GENERAL"),
                                          wmtest::Board("Forged", "GO\rNE")}));
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = SummaryOf(r);
  EXPECT_NE(summary.find("GO\u266aNE File NOT Found. Skipping."), std::string::npos) << summary;
  EXPECT_EQ(summary.find("\nNE File NOT Found"), std::string::npos) << summary;
}

}  // namespace

namespace {

// A directory string of STATUS.DAT with a carriage return and a line feed in
// it: the summary's directory rows show them as glyphs, and no row of the
// summary begins with the text behind them.
TEST(Summary, DirectoryStringsAreShownAsData) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  wmtest::Bytes status = wmtest::ReadFile(in.root / "wendmoor/STATUS.DAT");
  wmtest::SetStr(status, 320, "wendmoor\\ms\rFORGED\n\\");
  wmtest::WriteFile(in.root / "wendmoor/STATUS.DAT", status);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = SummaryOf(r);
  EXPECT_NE(summary.find("wendmoor\\ms\u266aFORGED\u25d9\\"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("\nFORGED"), std::string::npos) << summary;
}

}  // namespace

namespace {

// More notices of one kind in a step than the summary keeps: 150 file areas
// whose listings are not there, each a notice that an empty listing was
// created. The summary shows the first 100 and one line for the rest; the
// counts are the whole; the screen and the log have every one.
constexpr int kMissingListings = 150;

std::string Listing(int k) {
  char name[8];
  std::snprintf(name, sizeof name, "L%03d", k);
  return name;
}

void ManyMissingListings(const wmtest::SmallInstall& in) {
  wmtest::Complete(in);
  std::vector<wmtest::Bytes> areas{wmtest::FileArea("FILES")};
  for (int k = 1; k <= kMissingListings; ++k) areas.push_back(wmtest::FileArea(Listing(k)));
  in.Put("data/UPLOADS.DAT", wmtest::Join(areas));
}

std::string NoBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
  return s;
}

// The listings `notice` is given for in `text`, in order. Blanks and line
// ends are left out of both, so that a notice the 80 columns wrapped reads
// as one.
std::vector<std::string> ListingsNoticed(const std::string& text, const std::string& notice) {
  const std::string flat = NoBlanks(text), what = NoBlanks(".DIR" + notice);
  std::vector<std::string> out;
  for (std::size_t at = flat.find(what); at != std::string::npos; at = flat.find(what, at + 1))
    if (at >= 4) out.push_back(flat.substr(at - 4, 4));
  return out;
}

std::vector<std::string> Listings(int from, int to) {
  std::vector<std::string> out;
  for (int k = from; k <= to; ++k) out.push_back(Listing(k));
  return out;
}

struct PastKept {
  const char* jobs;
  bool log;
};

void PrintTo(const PastKept& c, std::ostream* os) {
  *os << "--jobs " << c.jobs << (c.log ? " with a log" : " without a log");
}

class SummaryPastTheKeptNotices : public ::testing::TestWithParam<PastKept> {};

TEST_P(SummaryPastTheKeptNotices, TheFirstHundredThenOneLineWithTheTotalsWhole) {
  const PastKept& c = GetParam();
  wmtest::SmallInstall in;
  ManyMissingListings(in);
  std::vector<std::string> args{"--jobs", c.jobs};
  if (!c.log) args.push_back("--no-log");
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), args);
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string notice = " not found, empty listing created.";

  // The screen showed every one as it came, in order.
  const std::string before = r.transcript.substr(0, r.transcript.find("Summary of the conversion\n"));
  EXPECT_EQ(ListingsNoticed(before, notice), Listings(1, kMissingListings));

  // The summary: the first 100, the line for the other 50, the counts whole.
  const std::string more = std::string("File listings (*.DIR): and 50 more empty listing notices, ") +
                           (c.log ? "every one in the log." : "not kept.");
  const std::string summary = SummaryOf(r);
  EXPECT_EQ(ListingsNoticed(summary, notice), Listings(1, 100)) << summary;
  EXPECT_NE(NoBlanks(summary).find(NoBlanks(more)), std::string::npos) << summary;
  EXPECT_NE(Flat(summary).find("150 listings created empty"), std::string::npos) << summary;
  EXPECT_EQ(LastLine(r.transcript), "The conversion completed with 150 warnings and no note.");

  if (!c.log) {
    EXPECT_FALSE(wmtest::Exists(in.Tgt("WM2CV.LOG")));
    return;
  }
  // The log: every notice of the run in order, then the summary as shown.
  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  const std::size_t at = log.find("Summary of the conversion\n");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(ListingsNoticed(log.substr(0, at), notice), Listings(1, kMissingListings));
  EXPECT_EQ(ListingsNoticed(log.substr(at), notice), Listings(1, 100));
  EXPECT_NE(log.find("\n  " + more + "\n"), std::string::npos);
  EXPECT_NE(log.find("\nThe conversion completed with 150 warnings and no note.\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(JobsAndLog, SummaryPastTheKeptNotices,
                         ::testing::Values(PastKept{"1", true}, PastKept{"4", true},
                                           PastKept{"1", false}, PastKept{"4", false}),
                         [](const ::testing::TestParamInfo<PastKept>& i) {
                           return std::string("Jobs") + i.param.jobs + (i.param.log ? "Log" : "NoLog");
                         });

}  // namespace

namespace {

// One count for a run, the same wherever it is given: the rehearsal's
// verdict, the conversion's last line and the log's; warnings end in light
// red, notes alone in yellow, neither in light green. A board left without
// users or message areas has a row of its own above that line, and the
// closing notes never say it is all set.
void ListingInPlace(const wmtest::SmallInstall& in) {
  wmtest::Bytes area = wmtest::FileArea("KEPT");
  wmtest::SetStr(area, 54, "wendmoor\\files\\");
  area[163] = 0x04;  // the listing is kept in the area's directory: rewritten there
  wmtest::MakeDirs(in.Src("files"));
  in.Put("files/KEPT.DIR", wmtest::Entry("C.ZIP"));
  in.Put("data/UPLOADS.DAT", wmtest::Join({wmtest::FileArea("FILES"), area}));
}

struct CountCase {
  const char* name;
  void (*change)(const wmtest::SmallInstall&);
  const char* count;    // as the last line and the verdict give it
  int color;            // of those lines
  const char* row;      // the conversion's row above its last line, or null
  const char* rowWould;  // the rehearsal's, above its verdict
};

const CountCase kCountCases[] = {
    {"Whole", [](const wmtest::SmallInstall&) {}, "no warning and no note", 10, nullptr, nullptr},
    {"NotesOnly", ListingInPlace, "no warning and 1 note", 14, nullptr, nullptr},
    {"WarningOnly", [](const wmtest::SmallInstall& in) { in.Drop("data/ZLOG.DAT"); }, "1 warning and no note",
     12, nullptr, nullptr},
    {"WarningAndNote",
     [](const wmtest::SmallInstall& in) {
       ListingInPlace(in);
       in.Drop("data/ZLOG.DAT");
     },
     "1 warning and 1 note", 12, nullptr, nullptr},
    // The notice that USER.LST is not there stands for the row.
    {"NoUserList", [](const wmtest::SmallInstall& in) { in.Drop("data/USER.LST"); }, "1 warning and no note", 12,
     "No user converted: USER.LST was not found.", "No user would be converted: USER.LST was not found."},
    // No notice says it: the row is a warning of its own.
    {"EmptyUserList", [](const wmtest::SmallInstall& in) { in.Put("data/USER.LST", {}); },
     "1 warning and no note", 12, "No user converted: the Corvanta board has none.",
     "No user would be converted: the Corvanta board would have none."},
    {"NoMessageArea", [](const wmtest::SmallInstall& in) { in.Drop("msgs/GENERAL.BRD"); }, "1 warning and no note",
     12, "No message area converted, though BOARDS.DAT lists 1.",
     "No message area would be converted, though BOARDS.DAT lists 1."},
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// The colour of the last row on the screen that reads `text`, or -1.
int ColorOfRow(const wm::Screen& s, const std::string& text) {
  for (int row = 25; row >= 1; --row)
    if (s.RowText(row) == text) return s.At(1, row).attr & 0x0F;
  return -1;
}

// The line before the last one of `text`.
std::string LineBeforeLast(const std::string& text) {
  std::string rest = text.substr(0, text.find_last_not_of('\n') + 1);
  rest = rest.substr(0, rest.rfind('\n'));
  return LastLine(rest);
}

class OneCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(OneCount, TheVerdictTheLastLineAndTheLogAgreeInWordsAndColour) {
  const CountCase& c = GetParam();
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/MACRO.LST", wmtest::Macros(""));
  c.change(in);

  // The rehearsal first: it changes nothing.
  wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  ASSERT_EQ(check.exitCode, 0) << check.transcript;
  const std::string verdict = std::string("Verdict: the conversion would complete with ") + c.count + ".";
  EXPECT_EQ(LastLine(check.transcript), verdict) << check.transcript;
  EXPECT_EQ(ColorOfRow(check.screen, verdict), c.color) << check.transcript;
  if (c.rowWould) {
    EXPECT_EQ(LineBeforeLast(check.transcript), c.rowWould) << check.transcript;
    EXPECT_EQ(ColorOfRow(check.screen, c.rowWould), 12);
  }

  wmtest::RunResult run = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  const std::string last = std::string("The conversion completed with ") + c.count + ".";
  EXPECT_EQ(LastLine(run.transcript), last) << run.transcript;
  EXPECT_EQ(ColorOfRow(run.screen, last), c.color) << run.transcript;
  if (c.row) {
    EXPECT_EQ(LineBeforeLast(run.transcript), c.row) << run.transcript;
    EXPECT_EQ(ColorOfRow(run.screen, c.row), 12);
  } else {
    EXPECT_EQ(LineBeforeLast(run.transcript).rfind("Time taken: ", 0), 0u) << run.transcript;
  }
  const bool warned = c.color == 12;
  EXPECT_EQ(run.transcript.find("You're all set") == std::string::npos, warned) << run.transcript;

  // The log ends as the screen does, and then says how the run ended.
  std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  const std::string ended = LastLine(log);
  EXPECT_EQ(ended.rfind("=== ended: completed, exit 0, ", 0), 0u) << log;
  log.erase(log.rfind(ended));
  EXPECT_EQ(LastLine(log), last) << log;
  if (c.row) {
    EXPECT_EQ(LineBeforeLast(log), c.row) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, OneCount, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A note raised before a warning in one step (a listing rewritten in place,
// then one not found): the summary lists the warning under its heading
// first, the note under its own after it.
TEST(Summary, ListsTheWarningsApartFromTheNotes) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/MACRO.LST", wmtest::Macros(""));
  ListingInPlace(in);
  wmtest::Bytes uploads = wmtest::ReadFile(in.Src("data/UPLOADS.DAT"));
  const wmtest::Bytes gone = wmtest::FileArea("GONE");
  uploads.insert(uploads.end(), gone.begin(), gone.end());
  in.Put("data/UPLOADS.DAT", uploads);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  const std::string summary = Flat(SummaryOf(r));
  const std::size_t warnings = summary.find("Warnings:  File listings (*.DIR): ");
  const std::size_t empty = summary.find("GONE.DIR not found, empty listing created.");
  const std::size_t notes = summary.find("Notes:  File listings (*.DIR): ");
  const std::size_t inPlace = summary.find("KEPT.DIR rewritten in place");
  ASSERT_NE(warnings, std::string::npos) << SummaryOf(r);
  ASSERT_NE(notes, std::string::npos) << SummaryOf(r);
  EXPECT_LT(warnings, empty);
  EXPECT_LT(empty, notes);
  EXPECT_LT(notes, inPlace);
  EXPECT_NE(inPlace, std::string::npos);
  EXPECT_EQ(LastLine(r.transcript), "The conversion completed with 1 warning and 1 note.");
}

}  // namespace

namespace {

// More units left (--keep-going) than the summary lists: 130 message areas,
// each .BRD cut inside its first header. The summary lists the first 100,
// then one line for the rest; the counts, the last line and the exit code
// are the whole run's, and the log has every one.
constexpr int kAreasLeft = 130;

std::string AreaLeft(int k) {
  char name[8];
  std::snprintf(name, sizeof name, "D%03d", k);
  return name;
}

class SummaryPastTheListedUnitsLeft : public ::testing::TestWithParam<const char*> {};

TEST_P(SummaryPastTheListedUnitsLeft, TheFirstHundredThenHowManyMore) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  std::vector<wmtest::Bytes> boards;
  for (int k = 1; k <= kAreasLeft; ++k) {
    boards.push_back(wmtest::Board("Damaged " + std::to_string(k), AreaLeft(k)));
    wmtest::Bytes brd = wmtest::Brd({"Hi\r\n"});
    brd.resize(10);  // inside the first header
    in.Put("msgs/" + AreaLeft(k) + ".BRD", brd);
    in.Put("msgs/" + AreaLeft(k) + ".MIX", wmtest::Index(1));
  }
  in.Put("data/BOARDS.DAT", wmtest::Join(boards));
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(),
                                           {"--keep-going", "--jobs", GetParam()});
  ASSERT_EQ(r.exitCode, 100) << r.transcript;

  const std::string summary = SummaryOf(r);
  const std::string heading =
      "Left where they failed, the conversion going on past them: " + std::to_string(kAreasLeft) + " units\n";
  const std::size_t at = summary.find(heading);
  ASSERT_NE(at, std::string::npos) << summary;
  // The rows below the heading: one per unit listed, then the line of the rest.
  std::istringstream rows(summary.substr(at + heading.size()));
  std::string row;
  for (int k = 1; k <= 100; ++k) {
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_EQ(row.rfind("  Message bases: Message area " + AreaLeft(k) + " left: ", 0), 0u) << row;
  }
  ASSERT_TRUE(std::getline(rows, row));
  EXPECT_EQ(row, "  and 30 more units left, every one in the log.");
  EXPECT_EQ(Flat(summary).find("Message area " + AreaLeft(101) + " left"), std::string::npos);
  EXPECT_NE(LastLine(r.transcript).find("The conversion completed, leaving 130 units, with "), std::string::npos)
      << LastLine(r.transcript);

  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  const std::size_t summaryInLog = log.find("Summary of the conversion\n");
  ASSERT_NE(summaryInLog, std::string::npos) << log;
  for (int k = 1; k <= kAreasLeft; ++k)
    EXPECT_NE(log.substr(0, summaryInLog).find("Message area " + AreaLeft(k) + " left"), std::string::npos) << k;
}

INSTANTIATE_TEST_SUITE_P(Jobs, SummaryPastTheListedUnitsLeft, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string("Jobs") + i.param;
                         });

}  // namespace
