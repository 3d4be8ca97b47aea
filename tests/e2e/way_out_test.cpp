// The real program through pipes: under a stop of a converter and under a
// file that may not be opened, what to do and the state the run leaves,
// one whole line each on the standard error, in the log and on the screen.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"
#include "support/small_install.h"

namespace {

using wmtest::SmallInstall;

// The name the password database has for the effective user, whose rights decide what may be
// opened. A user id with no entry there gives its number instead, such as "uid 1234".
std::string UserName() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "uid " + std::to_string(geteuid());
}

TEST(WayOutPiped, AStopEndsWithWhatToDoAndTheStateOnTheStandardErrorInTheLogAndOnTheScreen) {
  SmallInstall in;
  wmtest::Complete(in);
  // The file is missed only after three steps are done, so the state expected below is a partly
  // converted target, not an untouched one.
  in.Drop("data/MODEM.DAT");
  wmtest::ProcessResult r = wmtest::RunConverter(in.root.path(), wmtest::AnswerAll(true));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const std::string stop = "Error finding MODEM.DAT (" + in.Src("data/MODEM.DAT") + ")\n";
  const std::string wayOut =
      "What to do: it is not at " + in.Src("data/MODEM.DAT") + ": restore MODEM.DAT from a backup.\n"
      "State: 3 of 13 steps completed (STRING.DAT, BOARDS.DAT to MBASES.DAT, Message bases); the Corvanta "
      "installation is now partly converted; the Wendmoor installation is untouched. Running the conversion "
      "again once this is mended starts over and is safe.\n";
  // Compared at the end, so earlier output is free but nothing may follow the state line. Only the
  // log has one more line, its closing "=== ended".
  EXPECT_TRUE(r.err.ends_with(stop + wayOut)) << r.err;
  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  EXPECT_TRUE(log.ends_with("Error finding MODEM.DAT\n" + wayOut + "=== ended: stopped, exit 1\n")) << log;
  // The screen breaks long rows at a blank, so they are joined again before the comparison.
  EXPECT_TRUE(wmtest::Unwrapped(r.out).ends_with("Error finding MODEM.DAT\n" + wayOut)) << r.out;
}

TEST(WayOutPiped, AFileThatMayNotBeOpenedNamesTheUserTheProgramRunsAs) {
  bool possible;
  const std::vector<std::string> wrapper = wmtest::PermissionsInForce(&possible);
  if (!possible) GTEST_SKIP() << "no way to run without root's override of file permissions";
  SmallInstall in;
  wmtest::Complete(in);
  const std::string users = in.Src("data/USER.LST");
  // Mode 0 shuts out even the owner, while root's override would still open the file: hence the
  // wrapper.
  ASSERT_EQ(chmod(users.c_str(), 0), 0);
  wmtest::ProcessResult r = wmtest::RunConverter(in.root.path(), wmtest::AnswerAll(true), wrapper);
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  // Looked up in the test's own process, so it matches only while the wrapper keeps the effective
  // user id.
  const std::string user = UserName();
  const std::string whatToDo = "What to do: wm2cv runs as " + user + ", who may not read or write " + users +
                               ": give " + user + " access to it and to its directory (chmod, chown).\n";
  // The text after "State: " is left open here. The standard error adds the path to the reason,
  // the log does not.
  EXPECT_NE(r.err.find("Permission denied (" + users + ")\n" + whatToDo + "State: "), std::string::npos)
      << r.err;
  const std::string log = wmtest::ReadText(in.Tgt("WM2CV.LOG"));
  EXPECT_NE(log.find(": Permission denied\n" + whatToDo + "State: "), std::string::npos) << log;
  EXPECT_NE(wmtest::Unwrapped(r.out).find(whatToDo), std::string::npos) << r.out;
}

}  // namespace
