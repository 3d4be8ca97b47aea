// The driver's later steps over the sample installation: every announcement,
// blank line and colour from the configuration step to the closing notes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/fixture.h"
#include "support/harness.h"
#include "driver/dialogue.h"
#include "platform/console/console.h"
#include "platform/console/face.h"

namespace {

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    run = wmtest::RunProgram("Y\ncorvanta\nwendmoor\nN\n", dir.path());
  }
  wmtest::TempDir dir;
  wmtest::RunResult run;
};

TEST_F(WholeRun, FromTheConfigurationStepToTheEnd) {
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  std::size_t from = run.transcript.find("Convert your message bases? [N]\n");
  ASSERT_NE(from, std::string::npos) << run.transcript;
  const std::size_t summary = run.transcript.find("Summary of the conversion\n", from);
  ASSERT_NE(summary, std::string::npos) << run.transcript;
  // The summary follows the closing notes and their final blank line.
  EXPECT_EQ(run.transcript.substr(from, summary - from),
            "Convert your message bases? [N]\n"
            "\n"
            "Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...Done.\n"
            "\n"
            "Converting the USER.LST file...\n"
            "Converting user number [36] of [36] Users ... Done.\n"
            "\n"
            "Converting Wendmoor's NETWORK.DAT file into Corvanta format...Done.\n"
            "\n"
            "Converting Wendmoor's *.DIR files into Corvanta Format...\n"
            "\n"
            "Converting ... Done.\n"
            "\n"
            "Performing miscellaneous conversions...Done.\n"
            "\n"
            "Updating your history file...\n"
            "Converting History record number: Done.\n"
            "\n"
            // The window is cleared here; the closing notes start on its
            // first row, which stays empty.
            "Special Note:\n"
            "\n"
            "Corvanta uses a new voting  system that is  completely incompatible\n"
            "with Wendmoor. All voting questions in Wendmoor will be lost, sorry\n"
            "but you should favor the new system *much* more.\n"
            "\n"
            "Ok!  You're all set, all of your Wendmoor data files have been safely\n"
            "preserved and Corvanta is an exact replica of your Wendmoor setup.\n"
            "All you have to do is copy your MENU and AFILES directories into the\n"
            "new Corvanta equivalent directories and you should be ready to fire\n"
            "it up!\n"
            "\n");
}

// The closing notes on their own, in the window the banner sets: the summary
// that follows them in a run scrolls them up.
TEST(ClosingNotes, PlacesAndColours) {
  wm::ResetConsole();
  wm::ShowBanner();
  for (int k = 0; k < 30; ++k) wm::con::WriteLine("earlier output");
  wm::ShowClosingNotes(true);
  const wm::Screen& s = wm::con::ScreenModel();
  EXPECT_EQ(s.RowText(4), "");
  EXPECT_EQ(s.RowText(5), "Special Note:");
  EXPECT_EQ(s.At(1, 5).attr & 0x0F, 15);
  EXPECT_EQ(s.RowText(10), "");
  EXPECT_EQ(s.RowText(11).substr(0, 4), "Ok! ");
  EXPECT_EQ(s.At(1, 11).attr & 0x0F, 10);
  EXPECT_EQ(s.At(1, 15).attr & 0x0F, 10);
  EXPECT_EQ(s.RowText(16), "");
  EXPECT_EQ(s.WhereY(), 14);  // after the final blank line
  EXPECT_EQ(s.RowText(1), "Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21");
  EXPECT_EQ(s.RowText(24), "");
  EXPECT_EQ(s.RowText(25), "");
  wm::ResetConsole();
}

// After a run with a warning the same rows never say the board is all set
// nor an exact replica, and are in light red.
TEST(ClosingNotes, AfterAWarningNotAllSet) {
  wm::ResetConsole();
  wm::ShowBanner();
  wm::ShowClosingNotes(false);
  const wm::Screen& s = wm::con::ScreenModel();
  EXPECT_EQ(s.RowText(5), "Special Note:");
  EXPECT_EQ(s.RowText(11).substr(0, 21), "The conversion is don");
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(s.At(1, row).attr & 0x0F, 12) << row;
    EXPECT_EQ(s.RowText(row).find("all set"), std::string::npos) << s.RowText(row);
    EXPECT_EQ(s.RowText(row).find("replica"), std::string::npos) << s.RowText(row);
  }
  EXPECT_EQ(s.RowText(16), "");
  EXPECT_EQ(s.WhereY(), 14);
  wm::ResetConsole();
}

TEST_F(WholeRun, AnnouncementColoursBeforeTheNotes) {
  // The rows just before the closing notes cleared the window.
  const wm::Screen& s = run.beforeClear;
  int history = -1;
  for (int r = 4; r <= 23; ++r)
    if (s.RowText(r) == "Updating your history file...") history = r;
  ASSERT_GT(history, 5);
  EXPECT_EQ(s.At(1, history).attr & 0x0F, 11);       // still the driver's colour 11
  EXPECT_EQ(s.At(1, history + 1).attr & 0x0F, 9);    // the label
  EXPECT_EQ(s.At(35, history + 1).attr & 0x0F, 10);  // "Done." in the countdown's colour
  EXPECT_EQ(s.RowText(history - 2), "Performing miscellaneous conversions...Done.");
  EXPECT_EQ(s.At(1, history - 2).attr & 0x0F, 3);
  EXPECT_EQ(s.At(40, history - 2).attr & 0x0F, 11);
}

}  // namespace
