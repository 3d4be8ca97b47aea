// What the run answers the console: the end of the input is an orderly stop
// (its line at the start of a row, its notice, exit code 1); a key read has
// the listings trusted within a step looked at again.
#include "platform/run/console_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/console/keyboard.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"
#include "support/fresh_notices.h"
#include "support/fixture.h"

namespace {

const char kLine[] = "No more input: conversion stopped.";

class RunConsoleHooks : public ::testing::Test {
 protected:
  void SetUp() override { wm::ResetConsole(); }
  void TearDown() override { wm::ResetConsole(); }
  wmtest::FreshNotices notices;
};

// The exit code the program ended with, or -1 when `read` returned.
template <typename Read>
int Ended(Read read) {
  try {
    read();
  } catch (const wm::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

struct EndCase {
  const char* what;
  const char* before;  // written on the screen before the question
  int row;             // where the line then goes
};

TEST_F(RunConsoleHooks, TheEndOfTheInputStopsWithItsLineAndItsNotice) {
  const EndCase cases[] = {
      {"asked in the middle of a row", "Convert now? ", 2},
      {"asked at the start of a row", "Convert now?\r\n", 2},
      {"nothing on the screen yet", "", 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    wm::ResetConsole();
    const wmtest::FreshNotices fresh;
    wm::InstallConsoleHooks();
    wm::StringKeySource keys("");
    wm::InstallConsole(nullptr, &keys);
    wm::con::Write(c.before);
    EXPECT_EQ(Ended([] { wm::con::ReadKey(); }), wm::kExitStopped);
    const wm::Screen& s = wm::con::ScreenModel();
    EXPECT_EQ(s.RowText(c.row), kLine);
    if (c.row > 1) {
      EXPECT_EQ(s.RowText(1), "Convert now?");
    }
    EXPECT_EQ(s.CursorRow(), c.row + 1);  // the line is whole
    EXPECT_EQ(s.CursorCol(), 1);
    ASSERT_EQ(wm::note::All().size(), 1u);
    const wm::note::Notice& n = wm::note::All()[0];
    EXPECT_EQ(n.kind, wm::note::Kind::kStop);
    EXPECT_EQ(n.text, kLine);
    EXPECT_EQ(n.exitCode, wm::kExitStopped);
    EXPECT_EQ(n.dosPath, "");
  }
}

TEST_F(RunConsoleHooks, AnEmptyAnswerAtTheEndStopsAsAKeyDoes) {
  wm::InstallConsoleHooks();
  wm::StringKeySource keys("x\x7f");
  wm::InstallConsole(nullptr, &keys);
  EXPECT_EQ(Ended([] { wm::con::ReadLine(); }), wm::kExitStopped);
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), kLine);
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].kind, wm::note::Kind::kStop);
}

// Within a step a listing is trusted; a key read while the step goes on
// lets the next lookup see what the operator changed meanwhile.
TEST_F(RunConsoleHooks, AKeyReadLooksAtTheListingsAgain) {
  wmtest::TempDir dir;
  wmtest::MakeDirs(dir / "DATA");
  wm::dos::ClearDriveMap();
  wm::dos::ForgetCache();
  wm::dos::SetCurrentDirectory(dir.path());
  wm::InstallConsoleHooks();
  wm::StringKeySource keys("ab");
  wm::InstallConsole(nullptr, &keys);
  {
    wm::dos::TrustListingsForStep step;
    EXPECT_FALSE(wm::dos::Resolve("data\\NEW.DAT").exists);
    wmtest::WriteFile(dir / "DATA/new.dat", {1});
    wm::con::Write("x");  // writing reads no key: still trusted
    EXPECT_FALSE(wm::dos::Resolve("data\\NEW.DAT").exists);
    EXPECT_EQ(wm::con::ReadKey(), 'a');
    EXPECT_TRUE(wm::dos::Resolve("data\\NEW.DAT").exists);
  }
  wm::dos::ForgetCache();
}

}  // namespace
