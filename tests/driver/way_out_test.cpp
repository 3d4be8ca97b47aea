// The way out of a run that stops: under its stop or runtime error, what to
// do about it (found from the cause at the path, the same advice as the
// rehearsal gives) and the state the run leaves, on the screen and in the
// log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/harness.h"
#include "support/small_install.h"
#include "support/tree.h"

namespace {

using wmtest::Bytes;
using wmtest::SmallInstall;

using wmtest::Flat;

// STATUS.DAT naming `dataDir` for the Wendmoor data.
void SourceDataIn(const SmallInstall& in, const std::string& dataDir) {
  Bytes status(5666, 0);
  wmtest::SetStr(status, 0, dataDir);
  wmtest::SetStr(status, 320, "wendmoor\\msgs\\");
  wmtest::WriteFile(in.root / "wendmoor/STATUS.DAT", status);
}

std::string At(std::string s, const std::string& root) {
  for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, root);
  return s;
}

struct CauseCase {
  const char* name;
  std::function<void(const SmallInstall&)> damage;
  int exitCode;
  std::string advice;  // "@" stands for the installations' root
};

const std::vector<CauseCase> kCauses = {
    {"a drive no --drive maps", [](const SmallInstall& in) { SourceDataIn(in, "D:\\DATA\\"); }, 1,
     "drive D: is not mapped to a directory of this machine: map it with --drive D=DIR, DIR the directory "
     "that holds what D: held"},
    {"C: forgotten, so the host root", [](const SmallInstall& in) { SourceDataIn(in, "C:\\WM2CV-NOWHERE\\DATA\\"); },
     1,
     "C:\\WM2CV-NOWHERE\\ is not there (/WM2CV-NOWHERE): C: is the host root, as no --drive maps it: map it "
     "with --drive C=DIR, or create the directory"},
    {"a relative directory string", [](const SmallInstall& in) { SourceDataIn(in, "DATA\\"); }, 1,
     "DATA\\string.dat is relative, so it was looked for from @, the directory wm2cv was started in, where "
     "DATA\\ is not there (@/DATA): start wm2cv in the directory it is relative to, or make it an absolute "
     "path"},
    {"Corvanta's message directory missing", [](const SmallInstall& in) { wmtest::RemoveTree(in.Tgt("msgs")); }, 3,
     "corvanta\\msgs\\ is not there (@/corvanta/msgs): the Corvanta installation is not complete: create it "
     "or install Corvanta again"},
    {"a message base cut inside a record",
     [](const SmallInstall& in) {
       Bytes brd = wmtest::ReadFile(in.Src("msgs/GENERAL.BRD"));
       brd.resize(100);
       in.Put("msgs/GENERAL.BRD", brd);
     },
     100,
     "@/wendmoor/msgs/GENERAL.BRD ends inside a record (100 bytes): restore it from a backup, or convert "
     "everything else with --keep-going"},
    {"a main file not there", [](const SmallInstall& in) { in.Drop("data/MODEM.DAT"); }, 1,
     "it is not at @/wendmoor/data/MODEM.DAT: restore MODEM.DAT from a backup"},
};

TEST(WayOut, EachCauseSaysWhatToDoOnTheScreenInTheLogAndInTheRehearsal) {
  for (const CauseCase& c : kCauses) {
    SCOPED_TRACE(c.name);
    SmallInstall in;
    wmtest::Complete(in);
    c.damage(in);
    const std::string advice = At(c.advice, in.root.path());
    const std::string checkLog = in.root / "check.log";
    wmtest::RunResult check =
        wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check", "--log", checkLog});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(wmtest::ReadText(checkLog).find("\n      what to do: " + advice + "\n"), std::string::npos)
        << wmtest::ReadText(checkLog);
    wmtest::RemoveTree(checkLog);

    wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(Flat(r.transcript).find(Flat("What to do: " + advice + ".")), std::string::npos) << r.transcript;
    const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
    EXPECT_EQ(wmtest::CountOf(log, "\nWhat to do: " + advice + ".\nState: "), 1u) << log;
  }
}

// A warning that does not stop the run gets the advice of a cause on the
// way to its path, as a stop does: a file area's directory on a drive no
// --drive maps is not told to be restored.
TEST(WayOut, AWarningWhosePathHasACauseOnTheWayGetsThatCausesAdvice) {
  SmallInstall in;
  wmtest::Complete(in);
  Bytes area = wmtest::FileArea("AWAY");
  wmtest::SetStr(area, 54, "E:\\FILES\\AWAY\\");
  in.Put("data/UPLOADS.DAT", area);
  const std::string checkLog = in.root / "check.log";
  wmtest::RunResult check =
      wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path(), {"--check", "--log", checkLog});
  EXPECT_EQ(check.exitCode, 0) << check.transcript;
  const std::string log = wmtest::ReadText(checkLog);
  EXPECT_NE(log.find("its directory E:\\FILES\\AWAY\\ is not there"), std::string::npos) << log;
  EXPECT_NE(log.find("\n      what to do: drive E: is not mapped to a directory of this machine: map it "
                     "with --drive E=DIR"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("restore the directory"), std::string::npos) << log;
}

// The state after a stop near the end: every step before it named, the
// Corvanta installation partly converted, the source rewritten in place
// named, and a new run after the mend safe.
TEST(WayOut, TheStateNamesTheStepsCompletedAndTheSourcesRewritten) {
  SmallInstall in;
  wmtest::Complete(in);
  Bytes area = wmtest::FileArea("KEPT");
  wmtest::SetStr(area, 54, "wendmoor\\files\\");
  area[163] = 0x04;  // the listing is kept in the area's directory: rewritten in place
  in.Put("data/UPLOADS.DAT", area);
  wmtest::MakeDirs(in.Src("files"));
  in.Put("files/KEPT.DIR", wmtest::Entry("A.ZIP"));
  wmtest::MakeDirs(in.Tgt("data/history.dat"));  // the call history's target cannot be made
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
  EXPECT_EQ(r.exitCode, 5) << r.transcript;
  const std::string state =
      "State: 12 of 13 steps completed (STRING.DAT, BOARDS.DAT to MBASES.DAT, Message bases, "
      "STATUS.DAT/MODEM.DAT to CORVANTA.DAT/NODE1.DAT, USER.LST to USERS.DAT, NETWORK.DAT, UPLOADS.DAT to FBASES.DAT, "
      "File listings (*.DIR), NAMES.LST to USERS.IDX, GFILES.DAT to TBASES.DAT, VERBOSE.DAT to EXTENDED.DAT, "
      "CONFRENC.DAT); the Corvanta installation is now partly converted; of the Wendmoor installation, 1 "
      "source file was rewritten in place: " +
      in.Src("files/KEPT.DIR") + ". Running the conversion again once this is mended starts over and is safe.";
  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  EXPECT_EQ(wmtest::CountOf(log, "\n" + state + "\n"), 1u) << log;
  EXPECT_NE(Flat(r.transcript).find(Flat(state)), std::string::npos) << r.transcript;
  // The two rows come right after the runtime error's line.
  // With no cause to be found at the path, only where it looked.
  const std::size_t error = log.find("Runtime error 5 at create corvanta\\data\\history.dat: Is a directory\n"
                                     "What to do: wm2cv looked for it at " +
                                     in.Tgt("data/history.dat") + ".\n" + state + "\n");
  EXPECT_NE(error, std::string::npos) << log;
}

// A step the operator left out is among those completed, said so; with
// nothing of the sources rewritten, the Wendmoor installation is untouched.
TEST(WayOut, AStepLeftOutIsSaidSoAndUntouchedSourcesToo) {
  SmallInstall in;
  wmtest::Complete(in);
  in.Drop("data/MODEM.DAT");
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(false), in.root.path());
  EXPECT_EQ(r.exitCode, 1) << r.transcript;
  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  EXPECT_EQ(wmtest::CountOf(log, "\nState: 3 of 13 steps completed (STRING.DAT, BOARDS.DAT to MBASES.DAT, "
                                 "Message bases (left out)); the Corvanta installation is now partly "
                                 "converted; the Wendmoor installation is untouched. Running the conversion "
                                 "again once this is mended starts over and is safe.\n"),
            1u)
      << log;
}

// A stop before any file is written: nothing converted yet, and before any
// step: both installations as they were.
TEST(WayOut, AStopBeforeAnythingWasWrittenSaysSo) {
  {
    SmallInstall in;
    wmtest::Complete(in);
    in.Drop("data/STRING.DAT");
    wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Flat(r.transcript).find(Flat("State: 0 of 13 steps completed; nothing was written into the Corvanta "
                                           "installation yet; the Wendmoor installation is untouched.")),
              std::string::npos)
        << r.transcript;
  }
  {
    SmallInstall in;
    wmtest::Complete(in);
    wmtest::RunResult r =
        wmtest::RunProgram("Y", in.root.path(), {"--corvanta", in.root / "wendmoor"});
    EXPECT_EQ(r.exitCode, 1);
    const std::string flat = Flat(r.transcript);
    EXPECT_NE(flat.find(Flat("What to do: it is not at " + in.root.path() +
                             "/wendmoor/CORVANTA.DAT: give --corvanta the directory that holds CORVANTA.DAT.")),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(flat.find(Flat("State: no step of the conversion was begun, so both installations are as they were.")),
              std::string::npos)
        << r.transcript;
  }
}

// What the state promises: once mended, a second run starts over and
// leaves the trees a run that never stopped leaves.
TEST(WayOut, AfterTheMendASecondRunGivesTheTreesOfACleanRun) {
  SmallInstall clean;
  wmtest::Complete(clean);
  ASSERT_EQ(wmtest::RunProgram(wmtest::AnswerAll(true), clean.root.path()).exitCode, 0);

  SmallInstall in;
  wmtest::Complete(in);
  const Bytes brd = wmtest::ReadFile(in.Src("msgs/GENERAL.BRD"));
  in.Put("msgs/GENERAL.BRD", Bytes(brd.begin(), brd.begin() + 100));
  ASSERT_EQ(wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path()).exitCode, 100);
  in.Put("msgs/GENERAL.BRD", brd);
  ASSERT_EQ(wmtest::RunProgram(wmtest::AnswerAll(true), in.root.path()).exitCode, 0);

  wmtest::Snapshot want = wmtest::TakeSnapshot(clean.root.path());
  wmtest::Snapshot got = wmtest::TakeSnapshot(in.root.path());
  want.erase("corvanta/WM2CV.LOG");  // each run's own account
  got.erase("corvanta/WM2CV.LOG");
  EXPECT_TRUE(got == want);
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace
