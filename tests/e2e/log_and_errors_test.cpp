// The real program through pipes: a runtime error as one whole line on the
// standard error and in the log, and a run killed outright leaving its log
// up to that point.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/tree.h"
#include "support/fixture.h"
#include "support/held_signal.h"

namespace {

TEST(LogAndErrors, ARuntimeErrorPipedIsOneWholeLineOnStandardErrorAndInTheLog) {
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  wmtest::WriteSample(root);
  // Target data in a directory whose name makes the report longer than a row.
  const std::string name = std::string(60, 'n');
  wmtest::MakeDirs(root + "/corvanta/" + name);
  wmtest::Bytes config = wmtest::ReadFile(root + "/corvanta/CORVANTA.DAT");
  wmtest::SetStr(config, 0, "corvanta\\" + name + "\\");
  wmtest::WriteFile(root + "/corvanta/CORVANTA.DAT", config);
  const std::string target = root + "/corvanta/" + name + "/STRING.DAT";
  ASSERT_EQ(symlink("/dev/full", target.c_str()), 0);

  wmtest::ProcessResult r = wmtest::RunConverter(root, "Ycorvanta\nwendmoor\nY");
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  const std::string report = "Runtime error 101 at write corvanta\\" + name +
                             "\\STRING.DAT: No space left on device";
  ASSERT_GT(report.size(), 80u);
  // The link that leads out of both installations is said first.
  const std::string outside =
      "corvanta\\" + name + "\\STRING.DAT is a symbolic link to /dev/full, outside both installations.";
  // Then the way out: what to do, and the state the run left.
  const std::string wayOut =
      "What to do: free space on the target's file system.\n"
      "State: 0 of 13 steps completed; the Corvanta installation is now partly converted; the Wendmoor "
      "installation is untouched. Running the conversion again once this is mended starts over and is safe.\n";
  EXPECT_EQ(r.err, outside + " (" + target + ")\n" + report + " (" + target + ")\n" + wayOut);
  // On the screen the report ran over two rows; in the transcript and the
  // log it is one line.
  EXPECT_NE(r.out.find("\n" + report + "\n"), std::string::npos) << r.out;
  const std::string log = wmtest::ReadText(root + "/corvanta/WM2CV.LOG");
  EXPECT_EQ(wmtest::CountOf(log, report), 1u) << log;
  EXPECT_NE(log.find("\n" + report + "\n" + wayOut), std::string::npos) << log;
  // Its last line says how the run ended.
  const std::string ended = "\n=== ended: runtime error 101, exit 101\n";
  EXPECT_EQ(log.rfind(ended), log.size() - ended.size()) << log;
}

// The last line of the log for the other ways a run ends without a signal.
TEST(LogAndErrors, TheLogsLastLineSaysHowTheRunEnded) {
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  wmtest::WriteSample(root);
  const std::string logPath = root + "/corvanta/WM2CV.LOG";
  const struct {
    const char* what;
    std::string keys;
    int exitCode;
    std::string pattern;  // the log's last line
  } cases[] = {
      {"completed", "Ycorvanta\nwendmoor\nY\n", 0, "=== ended: completed, exit 0, [0-9]+\\.[0-9][0-9] s"},
      {"no more input", "Ycorvanta\nwendmoor\n", 1, "=== ended: no more input, exit 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wmtest::RemoveTree(logPath);
    wmtest::ProcessResult r = wmtest::RunConverter(root, c.keys);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const std::string log = wmtest::ReadText(logPath);
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back(), '\n');
    const std::size_t start = log.rfind('\n', log.size() - 2) + 1;
    const std::string last = log.substr(start, log.size() - 1 - start);
    EXPECT_TRUE(std::regex_match(last, std::regex(c.pattern))) << last;
    EXPECT_EQ(wmtest::CountOf(log, "=== ended: "), 1u) << log;
    EXPECT_EQ(r.out.find("=== ended"), std::string::npos) << "the log's alone";
  }
}

// An installation under a directory whose name is UTF-8: in a UTF-8 locale
// its path is the host's bytes on the standard error, in the log and in the
// transcript; in another each byte is its code-page character, as before.
TEST(LogAndErrors, AUtf8HostPathOnStandardErrorAndInTheLog) {
  wmtest::TempDir dir;
  const std::string name = "b\xc3\xb8" "ard";
  const std::string root = dir / name;
  wmtest::WriteSample(root);
  const std::string logPath = root + "/corvanta/WM2CV.LOG";
  const struct {
    const char* locale;
    std::string shown;  // the directory's name as written
  } cases[] = {
      {"LC_ALL=C.UTF-8", name},
      {"LC_ALL=C", "b\xe2\x94\x9c\xe2\x95\x95" "ard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    wmtest::RemoveTree(logPath);
    wmtest::ProcessResult r =
        wmtest::RunConverter(root, "Ycorvanta\nwendmoor\nY\n", {"env", c.locale});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // A notice of an in-place rewrite names the host path of its listing.
    const std::string listing = dir / c.shown + "/wendmoor/files/games/GAMES.DIR)";
    EXPECT_NE(r.err.find(listing + "\n"), std::string::npos) << r.err;
    const std::string log = wmtest::ReadText(logPath);
    EXPECT_NE(log.find(listing + "\n"), std::string::npos) << log;
    EXPECT_NE(r.out.find(listing + "\n"), std::string::npos) << r.out;
    // The way out of a stop names the host path the same way.
    const std::string modem = root + "/wendmoor/data/MODEM.DAT";
    const wmtest::Bytes kept = wmtest::ReadFile(modem);
    wmtest::RemoveTree(modem);
    wmtest::RemoveTree(logPath);
    const wmtest::ProcessResult stop =
        wmtest::RunConverter(root, "Ycorvanta\nwendmoor\nY\n", {"env", c.locale});
    ASSERT_EQ(stop.exitCode, 1) << stop.out << stop.err;
    const std::string whatToDo = "What to do: it is not at " + dir / c.shown + "/wendmoor/data/MODEM.DAT";
    EXPECT_NE(stop.err.find("\n" + whatToDo), std::string::npos) << stop.err;
    EXPECT_NE(wmtest::ReadText(logPath).find("\n" + whatToDo), std::string::npos) << wmtest::ReadText(logPath);
    wmtest::WriteFile(modem, kept);
  }
}

TEST(LogAndErrors, AnOrderlyStopPipedIsOneLineOnStandardError) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  wmtest::ProcessResult r = wmtest::RunConverter(dir.path(), "Ycorvanta\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // Each row whole, the way out after the stop as after any other.
  EXPECT_EQ(r.err,
            "No more input: conversion stopped.\n"
            "What to do: give the question above its answer: type it on a terminal, or give every answer as "
            "an option (--yes, --corvanta DIR, --wendmoor DIR, --messages or --no-messages).\n"
            "State: no step of the conversion was begun, so both installations are as they were. Running the "
            "conversion once this is mended is safe.\n");
}

TEST(LogAndErrors, ARunKilledOutrightLeavesItsLogUpToThatPoint) {
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  const std::string logPath = root + "/corvanta/WM2CV.LOG";
  bool killed = false;
  wmtest::ProcessResult r;
  // Killed while held before the end of its run; a run that ended before
  // it could be held is run again.
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    if (attempt > 0) wmtest::RemoveTree(root);
    wmtest::WriteSample(root);
    wmtest::MakeBigArea(root, "GENERAL");
    r = wmtest::RunProcess(
        {WM2CV_BINARY}, root, "Ycorvanta\nwendmoor\nY", 120, [&](pid_t pid, const std::string&) {
          // The message pass has begun once its question has scrolled away.
          if (wmtest::ReadText(logPath).find("Have you packed your message bases") == std::string::npos)
            return false;
          killed = wmtest::SendWhileHeld(pid, SIGKILL, [&](pid_t) {
            return wmtest::ReadText(logPath).find("it up!") == std::string::npos;
          });
          return true;
        });
  }
  ASSERT_TRUE(killed) << r.out;
  EXPECT_EQ(r.signal, SIGKILL);
  const std::string log = wmtest::ReadText(logPath);
  ASSERT_EQ(log.rfind("=== ", 0), 0u) << log;
  EXPECT_EQ(log.back(), '\n');
  for (const char* line : {"Would you like to continue? [Y]\n",
                           "Where is your copy of STATUS.DAT located? : wendmoor\n",
                           "Converting your BOARDS.DAT file to a Corvanta 1.00's format...Done.\n",
                           "Have you packed your message bases to save time?\n"})
    EXPECT_EQ(wmtest::CountOf(log, line), 1u) << line << "in:\n" << log;
  EXPECT_EQ(log.find("it up!"), std::string::npos) << "the run was not stopped early";
  EXPECT_EQ(log.find("=== ended: "), std::string::npos) << "no one was left to say it";
}

}  // namespace
