// The message steps inside whole runs of the program on the sample
// installation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wmtest::Bytes;
using wmtest::RunProgram;
using wmtest::TempDir;

// Googletest builds a new fixture object, and with it a new directory, for each test, so a test
// can delete or damage source files without the others seeing it.
class MessageConversionRun : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes googletest skip the test's body, so the program is not run on a
  // half-made installation.
  void SetUp() override {
    std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " " + dir_.path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Src(const std::string& name) { return dir_ / ("wendmoor/msgs/" + name); }
  std::string Tgt(const std::string& name) { return dir_ / ("corvanta/msgs/" + name); }

  TempDir dir_;
};

// The .HDR records and the .DAT fit together: record k's lines start at its
// TextPos, hold TextSize characters, and end where record k+1's begin.
void ExpectHeadersCoverTheText(const Bytes& hdr, const Bytes& dat) {
  // Counts from 0 while TextPos counts from 1, hence the pos + 1 below. Two lines of 3 and 4
  // characters move it from 0 to 9, past their two length bytes, so the next record must say 10.
  std::size_t pos = 0;
  for (std::size_t at = 0; at + 326 <= hdr.size(); at += 326) {
    Bytes rec = wmtest::Slice(hdr, at, 326);
    ASSERT_EQ(wmtest::U32(rec, 244), pos + 1) << "record " << at / 326;
    EXPECT_EQ(rec[257], 0x12);
    std::size_t chars = 0, size = wmtest::U16(rec, 248);
    // TextSize leaves out the length bytes, so chars grows by len while pos grows by 1 + len.
    while (chars < size) {
      ASSERT_LT(pos, dat.size());
      std::size_t len = dat[pos];
      ASSERT_GE(len, 1u);
      for (std::size_t k = 1; k <= len; ++k) {
        EXPECT_NE(dat[pos + k], 1) << "a control line was stored";
        EXPECT_NE(dat[pos + k], 10);
      }
      chars += len;
      pos += 1 + len;
    }
    EXPECT_EQ(chars, size);
  }
  // Bytes after the last record's lines would belong to no message. With no records pos stays 0,
  // so the .DAT must be empty as well.
  EXPECT_EQ(pos, dat.size());
}

TEST_F(MessageConversionRun, SampleAreasAreConvertedWithTheirRows) {
  auto r = RunProgram(wmtest::AnswerAll(true), dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.transcript;

  // Searched for as one unbroken piece, so the order of the areas and the blank lines between them
  // are checked too.
  const std::string expected =
      "Converting your BOARDS.DAT file to a Corvanta 1.00's format...Done.\n"
      "\n"
      "Convert Wendmoor 2.7 message bases to Corvanta 1.00's format.\n"
      "\n"
      "Have you packed your message bases to save time?\n"
      "\n"
      "Convert your message bases? [Y]\n"
      "\n"
      "General Chat Done.\n"
      "\n"
      "Sysop Announcements Done.\n"
      "\n"
      "FidoNet: Tech Talk Done.\n"
      "\n"
      "^3Programmers' CorneDone.\n"  // the caret code is shown, but not counted
      "\n"
      "Private Netmail Done.\n"
      "\n"
      "Empty Area Done.\n"
      "\n"
      "OLDAREA File NOT Found. Skipping.\n"
      "\n"
      "\n";
  EXPECT_NE(r.transcript.find(expected), std::string::npos) << r.transcript;

  // Six converted areas and OLDAREA: an area whose files are not found still has its record.
  EXPECT_EQ(wmtest::ReadFile(dir_ / "corvanta/data/MBASES.DAT").size(), 7u * 272);
  for (const char* base : {"GENERAL", "SYSOP", "TECHTALK", "PROGRAM", "NETMAIL", "EMPTY"}) {
    SCOPED_TRACE(base);
    std::string b = base;
    Bytes hdr = wmtest::ReadFile(Tgt(b + ".HDR"));
    // One index record per message in the sample.
    EXPECT_EQ(hdr.size() / 326, wmtest::ReadFile(Src(b + ".MIX")).size() / 25);
    // The division above drops a remainder, so a record cut short would pass there and is caught
    // here.
    EXPECT_EQ(hdr.size() % 326, 0u);
    ExpectHeadersCoverTheText(hdr, wmtest::ReadFile(Tgt(b + ".DAT")));
  }
  EXPECT_TRUE(wmtest::ReadFile(Tgt("OLDAREA.HDR")).empty());
  EXPECT_TRUE(wmtest::ReadFile(Tgt("OLDAREA.DAT")).empty());
  Bytes echo = wmtest::ReadFile(Tgt("TECHTALK.DAT"));
  EXPECT_EQ(std::string(echo.begin(), echo.end()).find("SEEN-BY:"), std::string::npos);
}

TEST_F(MessageConversionRun, NoMessageFileWithoutTheAnswerY) {
  auto r = RunProgram(wmtest::AnswerAll(false), dir_.path());
  EXPECT_NE(r.transcript.find("Convert your message bases? [N]\n"), std::string::npos);
  EXPECT_EQ(wmtest::ReadFile(dir_ / "corvanta/data/MBASES.DAT").size(), 7u * 272);
  EXPECT_TRUE(wmtest::ListDir(dir_ / "corvanta/msgs").empty());
}

TEST_F(MessageConversionRun, MissingBoardsIsAnOrderlyStop) {
  std::remove((dir_ / "wendmoor/data/BOARDS.DAT").c_str());
  auto r = RunProgram(wmtest::AnswerAll(true), dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  // The message continues the announcement's row: one line, though it ran
  // past column 80 on the screen.
  EXPECT_NE(r.transcript.find("Converting your BOARDS.DAT file to a Corvanta 1.00's format..."
                              "Error accessing BOARDS.DAT\n"),
            std::string::npos)
      << r.transcript;
  EXPECT_FALSE(wmtest::Exists(dir_ / "corvanta/data/MBASES.DAT"));
}

TEST_F(MessageConversionRun, DamagedHeaderEndsTheRunWithItsMessage) {
  // The third header of GENERAL.BRD gets a negative TextPos.
  Bytes brd = wmtest::ReadFile(Src("GENERAL.BRD"));
  // Each header holds its text's position at 0 and length at 4, and the next header follows that
  // text, so two steps from offset 0 reach the third. A text at 344 of 10 bytes puts the next
  // header at 354.
  std::size_t at = 0;
  for (int k = 0; k < 2; ++k) at = wmtest::U32(brd, at) + wmtest::U16(brd, at + 4);
  // Read as a signed 32-bit number this is -256.
  wmtest::SetU32(brd, at, 0xFFFFFF00u);
  wmtest::WriteFile(Src("GENERAL.BRD"), brd);

  auto r = RunProgram(wmtest::AnswerAll(true), dir_.path());

  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.transcript.find("General Chat [3] of [14] msgs\n"
                              "GENERAL.BRD: message 3 has a damaged header.\n"),
            std::string::npos)
      << r.transcript;
  // The two messages before the damaged one stay written, 652 bytes, and the run ends before the
  // next area's .HDR is created.
  EXPECT_EQ(wmtest::ReadFile(Tgt("GENERAL.HDR")).size(), 2u * 326);
  EXPECT_FALSE(wmtest::Exists(Tgt("SYSOP.HDR")));
}

}  // namespace
