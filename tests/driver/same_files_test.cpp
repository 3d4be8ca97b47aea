// Targets against sources before the first write: a target that links the
// operator made turn into a source stops the conversion with each pair
// named, both trees exactly as they were; the rehearsal names the same
// pairs; the files the conversion rewrites in place by design go on being
// converted; a target link that leads out of both installations is named
// by the rehearsal and the conversion alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/same_files.h"
#include "support/tree.h"
#include "platform/run/notices.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

using wmtest::Bytes;
using wmtest::SmallInstall;
using wmtest::StateOf;
using wmtest::TreeState;

using wmtest::Flat;

// The texts of the stops the run just made raised, in order.
std::vector<std::string> Stops() {
  std::vector<std::string> out;
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun())
    if (n.kind == wm::note::Kind::kStop) out.push_back(n.text);
  return out;
}

std::vector<std::string> Warnings() {
  std::vector<std::string> out;
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun())
    if (n.kind == wm::note::Kind::kWarning) out.push_back(n.text);
  return out;
}

std::string Destroys(const std::string& target, const std::string& source, bool link = true) {
  return target + " is the same file as " + source + (link ? " (a link)" : "") +
         ": converting would destroy it.";
}

enum class Link { kSymbolic, kHard };

const char* Name(Link l) { return l == Link::kSymbolic ? "symbolic link" : "hard link"; }

// Makes `from` (relative to the root) a link to `to`: a symbolic one by a
// path relative to `from`'s directory, or a second name of the file.
void MakeLink(const SmallInstall& in, Link kind, const std::string& from, const std::string& to) {
  const std::string at = in.root / from;
  std::remove(at.c_str());
  if (kind == Link::kHard) {
    ASSERT_EQ(link((in.root / to).c_str(), at.c_str()), 0) << from;
    return;
  }
  std::string up;
  for (char c : from)
    if (c == '/') up += "../";
  ASSERT_EQ(symlink((up + to).c_str(), at.c_str()), 0) << from;
}

// The conversion and then the rehearsal of one installation; both stop
// before anything is written with exactly `lines` as their stops.
void ExpectStopsBeforeAnyWrite(const SmallInstall& in, const std::vector<std::string>& lines,
                               const std::vector<std::string>& args = {"--no-log"}) {
  const std::string keys = wmtest::AnswerAll(true);
  const TreeState before = StateOf(in.root.path());
  wmtest::RunResult real = wmtest::RunProgram(keys, in.root.path(), args);
  EXPECT_EQ(real.exitCode, 1) << real.transcript;
  EXPECT_EQ(Stops(), lines) << real.transcript;
  const std::string flat = Flat(real.transcript);
  for (const std::string& line : lines) EXPECT_NE(flat.find(Flat(line)), std::string::npos) << line;
  // No step began.
  EXPECT_EQ(real.transcript.find("Updating your STRING.DAT"), std::string::npos) << real.transcript;
  EXPECT_TRUE(StateOf(in.root.path()) == before) << "the conversion changed a tree";

  wmtest::RunResult check = wmtest::RunProgram(keys, in.root.path(), {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.transcript;
  EXPECT_EQ(Stops(), lines) << check.transcript;
  const std::string checked = Flat(check.transcript);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(checked.find(Flat("First stop: " + lines.front())), std::string::npos) << check.transcript;
  EXPECT_NE(check.transcript.find("Verdict: the conversion would stop"), std::string::npos);
  EXPECT_TRUE(StateOf(in.root.path()) == before) << "the rehearsal changed a tree";
}

struct LinkCase {
  const char* name;
  const char* from;  // the link, relative to the root
  const char* to;    // the file it is made one with
  std::string line;  // the stop
};

const LinkCase kLinkCases[] = {
    {"the area list onto BOARDS.DAT", "corvanta/data/MBASES.DAT", "wendmoor/data/BOARDS.DAT",
     Destroys("corvanta\\data\\MBASES.DAT", "wendmoor\\data\\BOARDS.DAT")},
    {"the user index onto USER.LST", "corvanta/data/USERS.IDX", "wendmoor/data/USER.LST",
     Destroys("corvanta\\data\\USERS.IDX", "wendmoor\\data\\USER.LST")},
    {"the string table onto USER.LST", "corvanta/data/STRING.DAT", "wendmoor/data/USER.LST",
     Destroys("corvanta\\data\\STRING.DAT", "wendmoor\\data\\USER.LST")},
    {"a listing's target onto a message base", "corvanta/data/FILES.DIR", "wendmoor/msgs/GENERAL.BRD",
     Destroys("corvanta\\data\\FILES.DIR", "wendmoor\\msgs\\GENERAL.BRD")},
    {"a listing's target onto STATUS.DAT", "corvanta/data/FILES.DIR", "wendmoor/STATUS.DAT",
     Destroys("corvanta\\data\\FILES.DIR", "wendmoor\\STATUS.DAT")},
    {"an area's .DAT onto a source listing", "corvanta/msgs/GENERAL.DAT", "wendmoor/data/FILES.DIR",
     Destroys("corvanta\\msgs\\GENERAL.DAT", "wendmoor\\data\\FILES.DIR")},
    {"the call history onto ZLOG.DAT", "corvanta/data/HISTORY.DAT", "wendmoor/data/ZLOG.DAT",
     Destroys("corvanta\\data\\history.dat", "wendmoor\\data\\zlog.dat")},
};

TEST(SameFiles, ATargetLinkedToASourceStopsBeforeAnythingIsWritten) {
  for (const LinkCase& c : kLinkCases) {
    for (Link kind : {Link::kSymbolic, Link::kHard}) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(kind));
      SmallInstall in;
      wmtest::Complete(in);
      MakeLink(in, kind, c.from, c.to);
      ExpectStopsBeforeAnyWrite(in, {c.line});
    }
  }
}

TEST(SameFiles, EveryPairIsListedInTheOrderOfTheSteps) {
  SmallInstall in;
  wmtest::Complete(in);
  MakeLink(in, Link::kHard, "corvanta/data/USERS.IDX", "wendmoor/data/USER.LST");
  MakeLink(in, Link::kSymbolic, "corvanta/data/MBASES.DAT", "wendmoor/data/BOARDS.DAT");
  MakeLink(in, Link::kSymbolic, "corvanta/data/NODE1.DAT", "wendmoor/data/MODEM.DAT");
  ExpectStopsBeforeAnyWrite(in, {Destroys("corvanta\\data\\MBASES.DAT", "wendmoor\\data\\BOARDS.DAT"),
                                 Destroys("corvanta\\data\\NODE1.DAT", "wendmoor\\data\\MODEM.DAT"),
                                 Destroys("corvanta\\data\\USERS.IDX", "wendmoor\\data\\USER.LST")});
}

// The old installation's files are only read, those the conversion does
// not read as well: a target linked to one (a message base past the end of
// BOARDS.DAT, a file no step knows) would destroy it.
struct OldFileCase {
  const char* name;
  const char* from;  // the target, relative to the root
  const char* to;    // the old file, made there first
  std::string line;
};

const OldFileCase kOldFileCases[] = {
    {"an area's .DAT onto a message base no area names", "corvanta/msgs/GENERAL.DAT", "wendmoor/msgs/Dm0098.Brd",
     Destroys("corvanta\\msgs\\GENERAL.DAT", "wendmoor\\msgs\\Dm0098.Brd")},
    {"the user index onto a file of the data directory", "corvanta/data/USERS.IDX", "wendmoor/data/SPARE.DAT",
     Destroys("corvanta\\data\\USERS.IDX", "wendmoor\\data\\SPARE.DAT")},
    {"the string table onto a file beside STATUS.DAT", "corvanta/data/STRING.DAT", "wendmoor/notes.txt",
     Destroys("corvanta\\data\\STRING.DAT", "wendmoor\\notes.txt")},
};

TEST(SameFiles, ATargetLinkedToAnOldFileTheConversionDoesNotReadStopsToo) {
  for (const OldFileCase& c : kOldFileCases) {
    for (Link kind : {Link::kSymbolic, Link::kHard}) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(kind));
      SmallInstall in;
      wmtest::Complete(in);
      wmtest::WriteFile(in.root / c.to, Bytes(40, 'o'));
      MakeLink(in, kind, c.from, c.to);
      ExpectStopsBeforeAnyWrite(in, {c.line});
    }
  }
}

// The log is written to from the start of the conversion on: the default
// one, linked to a source, is not even opened.
TEST(SameFiles, ADefaultLogLinkedToASourceIsNotOpened) {
  for (Link kind : {Link::kSymbolic, Link::kHard}) {
    SCOPED_TRACE(Name(kind));
    SmallInstall in;
    wmtest::Complete(in);
    MakeLink(in, kind, "corvanta/WM2CV.LOG", "wendmoor/data/USER.LST");
    ExpectStopsBeforeAnyWrite(in, {Destroys("corvanta\\WM2CV.LOG", "wendmoor\\data\\USER.LST")}, {});
  }
}

// One file reached by two paths of the conversion with no link between
// them: a listing kept in its area's directory, there as it is, and another
// area's listing of that name written into the same directory first.
TEST(SameFiles, ATargetThatIsAnotherUnitsSourceByItsNameStopsToo) {
  SmallInstall in;
  wmtest::Complete(in);
  Bytes kept = wmtest::FileArea("FILES");
  wmtest::SetStr(kept, 54, "corvanta\\data\\");
  kept[163] = 0x04;  // the listing in the area's directory
  in.Put("data/UPLOADS.DAT", wmtest::Join({wmtest::FileArea("files"), kept}));
  wmtest::WriteFile(in.Tgt("data/FILES.DIR"), wmtest::Entry("KEPT.ZIP"));
  ExpectStopsBeforeAnyWrite(
      in, {Destroys("corvanta\\data\\files.DIR", "corvanta\\data\\FILES.DIR", /*link=*/false)});
}

// An area's .HDR and .DAT are targets only when the message bases are
// converted: the question is asked before the first write when its answer
// decides, and an "N" lets the conversion go on.
TEST(SameFiles, AnAreasFileCountsOnlyWhenTheMessageBasesAreConverted) {
  SmallInstall in;
  wmtest::Complete(in);
  MakeLink(in, Link::kHard, "corvanta/msgs/GENERAL.DAT", "wendmoor/data/FILES.DIR");
  const Bytes listing = wmtest::ReadFile(in.Src("data/FILES.DIR"));
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(false), in.root.path(), {"--no-log"});
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_TRUE(Stops().empty()) << r.transcript;
  EXPECT_EQ(wmtest::CountOf(r.transcript, "Convert your message bases?"), 1u) << r.transcript;
  EXPECT_LT(r.transcript.find("Convert your message bases?"), r.transcript.find("Updating your STRING.DAT"));
  EXPECT_EQ(wmtest::ReadFile(in.Src("data/FILES.DIR")), listing);
}

// A board whose files the conversion rewrites in place by design converts
// with no stop; links added to it are still told apart: a copy that is its
// own source's file is left alone, one onto another source is the one pair.
struct InPlaceCase {
  const char* name;
  std::function<void(const SmallInstall&)> setUp;
  std::string rewritten;   // the notice of a file rewritten in place, if any
  const char* targetData;  // where the target's data files go, from the root
  std::string targetDos;   // the same as the conversion spells it
};

const InPlaceCase kInPlaceCases[] = {
    {"one data directory for both installations",
     [](const SmallInstall& in) {
       Bytes config = wmtest::ReadFile(in.Tgt("CORVANTA.DAT"));
       wmtest::SetStr(config, 0, "wendmoor\\data\\");
       wmtest::WriteFile(in.Tgt("CORVANTA.DAT"), config);
     },
     "wendmoor\\data\\FILES.DIR rewritten in place with its converted entries.", "wendmoor/data",
     "wendmoor\\data\\"},
    {"one data directory, reached through a link of the directory",
     [](const SmallInstall& in) {
       wmtest::RemoveTree(in.Tgt("data"));
       ASSERT_EQ(symlink("../wendmoor/data", in.Tgt("data").c_str()), 0);
     },
     "wendmoor\\data\\FILES.DIR rewritten in place with its converted entries.", "corvanta/data",
     "corvanta\\data\\"},
    {"a listing kept in its area's directory",
     [](const SmallInstall& in) {
       Bytes area = wmtest::FileArea("FILES");
       wmtest::SetStr(area, 54, "wendmoor\\files\\");
       area[163] = 0x04;
       in.Put("data/UPLOADS.DAT", area);
       wmtest::MakeDirs(in.Src("files"));
       std::rename(in.Src("data/FILES.DIR").c_str(), in.Src("files/FILES.DIR").c_str());
     },
     "wendmoor\\files\\FILES.DIR rewritten in place with its converted entries.", "corvanta/data",
     "corvanta\\data\\"},
    {"two areas of one listing in its area's directory",
     [](const SmallInstall& in) {
       Bytes area = wmtest::FileArea("FILES");
       wmtest::SetStr(area, 54, "wendmoor\\files\\");
       area[163] = 0x04;
       Bytes again = area;
       wmtest::SetStr(again, 41, "files");
       in.Put("data/UPLOADS.DAT", wmtest::Join({area, again}));
       wmtest::MakeDirs(in.Src("files"));
       std::rename(in.Src("data/FILES.DIR").c_str(), in.Src("files/FILES.DIR").c_str());
     },
     "wendmoor\\files\\files.DIR rewritten in place with its converted entries.", "corvanta/data",
     "corvanta\\data\\"},
    {"CORVANTA.DAT behind a link to a file of the installation",
     [](const SmallInstall& in) {
       wmtest::MakeDirs(in.Tgt("kept"));
       std::rename(in.Tgt("CORVANTA.DAT").c_str(), in.Tgt("kept/CORVANTA.DAT").c_str());
       ASSERT_EQ(symlink("kept/CORVANTA.DAT", in.Tgt("CORVANTA.DAT").c_str()), 0);
     },
     "", "corvanta/data", "corvanta\\data\\"},
};

TEST(SameFiles, FilesRewrittenInPlaceByDesignAreNoStop) {
  for (const InPlaceCase& c : kInPlaceCases) {
    SCOPED_TRACE(c.name);
    {
      SmallInstall in;
      wmtest::Complete(in);
      c.setUp(in);
      wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
      EXPECT_EQ(check.exitCode, 0) << check.transcript;
      EXPECT_NE(check.transcript.find("Targets and sources ........................ ok"),
                std::string::npos)
          << check.transcript;
      wmtest::RunResult run = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--no-log"});
      EXPECT_EQ(run.exitCode, 0) << run.transcript;
      EXPECT_TRUE(Stops().empty());
      if (!c.rewritten.empty()) {
        EXPECT_NE(Flat(run.transcript).find(Flat(c.rewritten)), std::string::npos) << run.transcript;
      }
    }
    SmallInstall in;
    wmtest::Complete(in);
    c.setUp(in);
    const std::string data = c.targetData;
    MakeLink(in, Link::kSymbolic, data + "/USERS.IDX", "wendmoor/data/NAMES.LST");
    MakeLink(in, Link::kHard, data + "/EXTENDED.DAT", "wendmoor/data/MODEM.DAT");
    ExpectStopsBeforeAnyWrite(in, {Destroys(c.targetDos + "EXTENDED.DAT", "wendmoor\\data\\MODEM.DAT")});
  }
}

TEST(SameFiles, TargetLinksThatLeadOutOfBothInstallationsAreNamedInBothModes) {
  SmallInstall in;
  wmtest::Complete(in);
  wmtest::MakeDirs(in.root / "elsewhere");
  wmtest::WriteFile(in.root / "elsewhere/NODE1.DAT", Bytes(10, 'x'));
  ASSERT_EQ(symlink((in.root / "elsewhere/NODE1.DAT").c_str(), in.Tgt("data/NODE1.DAT").c_str()), 0);
  // One inside an installation is none of its business.
  wmtest::MakeDirs(in.Tgt("spare"));
  ASSERT_EQ(symlink("../spare/TBASES.DAT", in.Tgt("data/TBASES.DAT").c_str()), 0);
  char real[4096];
  ASSERT_NE(realpath(in.root.path().c_str(), real), nullptr);
  const std::string where = std::string(real) + "/elsewhere/NODE1.DAT";

  const std::string line =
      "corvanta\\data\\NODE1.DAT is a symbolic link to " + where + ", outside both installations.";

  wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  EXPECT_EQ(check.exitCode, 0) << check.transcript;  // a finding, not a stop
  EXPECT_EQ(Warnings(), std::vector<std::string>{line}) << check.transcript;
  EXPECT_NE(check.transcript.find("Targets and sources ........................ 1 warning and no note"),
            std::string::npos)
      << check.transcript;

  // The conversion says it too, on the screen before its first step, and
  // goes on: the notices the rehearsal counted are the conversion's.
  wmtest::RunResult run = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--no-log"});
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(Warnings(), std::vector<std::string>{line}) << run.transcript;
  const std::string flat = Flat(run.transcript);
  const std::size_t said = flat.find(Flat(line));
  EXPECT_NE(said, std::string::npos) << run.transcript;
  EXPECT_LT(said, flat.find(Flat("Updating your STRING.DAT"))) << run.transcript;
}

// For the rehearsal's store: the sources the check enumerated, by
// directory and name in any case, whether they exist or not.
TEST(SameFiles, ReadByTheConversionKnowsTheSourcesOfTheLastRehearsal) {
  SmallInstall in;
  wmtest::Complete(in);
  in.Put("data/UPLOADS.DAT", wmtest::Join({wmtest::FileArea("FILES"), wmtest::FileArea("NOPE")}));
  wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  ASSERT_EQ(check.exitCode, 0) << check.transcript;
  for (const char* read : {"wendmoor/data/user.lst", "wendmoor/data/FILES.DIR", "wendmoor/data/NOPE.DIR",
                           "wendmoor/msgs/general.brd", "corvanta/data/MBASES.DAT", "corvanta/CORVANTA.DAT",
                           "wendmoor/STATUS.DAT"})
    EXPECT_TRUE(wm::ReadByTheConversion(in.root / read)) << read;
  for (const char* written : {"corvanta/data/USERS.IDX", "corvanta/msgs/GENERAL.HDR",
                              "corvanta/data/FILES.DIR", "corvanta/data/HISTORY.DAT"})
    EXPECT_FALSE(wm::ReadByTheConversion(in.root / written)) << written;
}

// The check looks at the walk's files a window of units at a time, the
// looks shared out among the workers: a pair found far into the walk (a
// listing's target that is the .BRD of the 600th of 700 areas) stops the
// conversion and the rehearsal with the same line at every job count, and
// no other pair is made up of the looks of other windows.
TEST(SameFiles, APairFarIntoTheWalkIsFoundAtEveryJobCount) {
  SmallInstall in;
  wmtest::Complete(in);
  std::vector<Bytes> boards;
  for (int k = 0; k < 700; ++k) {
    char base[16];
    std::snprintf(base, sizeof base, "A%04d", k);
    boards.push_back(wmtest::Board(std::string("Area ") + base, base));
    if (k % 3 == 0) {
      wmtest::WriteFile(in.Src(std::string("msgs/") + base + ".BRD"), wmtest::Brd({"text"}));
      wmtest::WriteFile(in.Src(std::string("msgs/") + base + ".MIX"), wmtest::Index(1));
    }
  }
  in.Put("data/BOARDS.DAT", wmtest::Join(boards));
  MakeLink(in, Link::kHard, "corvanta/data/FILES.DIR", "wendmoor/msgs/A0600.BRD");
  const std::string line = Destroys("corvanta\\data\\FILES.DIR", "wendmoor\\msgs\\A0600.BRD");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ExpectStopsBeforeAnyWrite(in, {line}, {"--no-log", "--jobs", jobs});
    // The rehearsal's keys are those of each unit's own sources.
    for (const char* read : {"wendmoor/msgs/A0299.BRD", "wendmoor/msgs/A0600.MIX", "wendmoor/msgs/a0699.brd"})
      EXPECT_TRUE(wm::ReadByTheConversion(in.root / read)) << read;
  }
}

// The bytes the rehearsal keeps are those a later read may want: a listing
// rewritten in place is read before it is written and never after, unless
// another file area's listing is that file too, or another area's listing
// is written there first.
TEST(SameFiles, ReadByTheConversionLeavesOutAListingOnlyItsOwnAreaRewrites) {
  SmallInstall in;
  wmtest::Complete(in);
  auto inPlace = [](const std::string& listing, const std::string& dir) {
    Bytes area = wmtest::FileArea(listing);
    wmtest::SetStr(area, 54, dir);
    area[163] = 0x04;
    return area;
  };
  const std::string files = "wendmoor\\files\\";
  in.Put("data/UPLOADS.DAT",
         wmtest::Join({wmtest::FileArea("FILES"), inPlace("ALONE", files), inPlace("TWICE", files),
                       inPlace("twice", files), wmtest::FileArea("WRITTEN"), inPlace("Written", "corvanta\\data\\")}));
  wmtest::MakeDirs(in.Src("files"));
  for (const char* listing : {"files/ALONE.DIR", "files/TWICE.DIR", "data/WRITTEN.DIR"})
    wmtest::WriteFile(in.Src(listing), wmtest::Entry("FILE.ZIP"));
  wmtest::RunResult check = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check"});
  ASSERT_EQ(check.exitCode, 0) << check.transcript;
  EXPECT_FALSE(wm::ReadByTheConversion(in.root / "wendmoor/files/ALONE.DIR"));
  for (const char* read : {"wendmoor/files/TWICE.DIR", "wendmoor/files/twice.dir", "wendmoor/data/FILES.DIR",
                           "corvanta/data/WRITTEN.DIR"})
    EXPECT_TRUE(wm::ReadByTheConversion(in.root / read)) << read;
  EXPECT_NE(check.transcript.find("ALONE.DIR rewritten in place"), std::string::npos) << check.transcript;
  EXPECT_EQ(check.transcript.find("too large for the rehearsal"), std::string::npos) << check.transcript;
}

}  // namespace

// A symbolic link to a file elsewhere below the old installation's
// directory, in none of the directories the conversion reads, leads to a
// file of the old installation all the same.
TEST(SameFiles, ATargetLinkedIntoTheOldInstallationsTreeStops) {
  SmallInstall in;
  wmtest::Complete(in);
  ASSERT_EQ(mkdir((in.root / "wendmoor/archive").c_str(), 0755), 0);
  wmtest::WriteFile(in.root / "wendmoor/archive/NOTES.TXT", Bytes(40, 'o'));
  MakeLink(in, Link::kSymbolic, "corvanta/data/STRING.DAT", "wendmoor/archive/NOTES.TXT");
  ExpectStopsBeforeAnyWrite(in, {Destroys("corvanta\\data\\STRING.DAT", "wendmoor\\archive\\NOTES.TXT")});
}

// A target that links to a file not there in one of the old installation's
// directories: its create would make that file in the old installation.
TEST(SameFiles, ATargetLinkedToAFileNotThereInTheOldInstallationStops) {
  SmallInstall in;
  wmtest::Complete(in);
  MakeLink(in, Link::kSymbolic, "corvanta/data/STRING.DAT", "wendmoor/data/GONE.DIR");
  ExpectStopsBeforeAnyWrite(in, {Destroys("corvanta\\data\\STRING.DAT", "wendmoor\\data\\GONE.DIR")});
}
