// The whole program through its dialogue, with piped keys.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wmtest::Bytes;
using wmtest::RunProgram;
using wmtest::TempDir;

// Row of the window (1-based) as an absolute screen row.
int W(int windowRow) { return windowRow + 3; }

// A run that stops at STRING.DAT, which MakeInstallations leaves out (or
// at its runtime error), ends with that stop's rows up to W(18) and then
// the way out, whose rows scroll the window up: by this many.
int ScrolledByWayOut(const wmtest::RunResult& r) {
  // Unscrolled, the way out begins at W(19), one row below a stop that ends at W(18). If "What to
  // do: " is found at row 20, the result is 22 - 20 = 2, and a row expected at W(13) = 16 is read
  // at 14.
  const int row = r.RowBeginning("What to do: ");
  EXPECT_NE(row, 0) << r.transcript;
  // Row 0 means the text was not found. EXPECT has recorded that without ending the test, so 0
  // keeps the callers' row checks at their unscrolled places.
  return row == 0 ? 0 : W(19) - row;
}

TEST(Dialogue, RefusalEndsAtOnceWithNothingTouched) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("xqN", dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.Row(1), "Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21");
  EXPECT_EQ(r.Row(W(1)), "");
  EXPECT_EQ(r.Row(W(2)), "WARNING: You must have a significant amount of free disk space available for");
  EXPECT_EQ(r.Row(W(11)), "Would you like to continue? [N]");  // x and q left no trace
  EXPECT_EQ(r.Row(W(12)), "");
  EXPECT_EQ(r.screen.WhereY(), 12);
  EXPECT_EQ(wmtest::ListDir(dir / "corvanta/data"), std::vector<std::string>{});
}

TEST(Dialogue, BannerColoursAndPlaces) {
  TempDir dir;
  auto r = RunProgram("n", dir.path());
  const wm::Screen& s = r.screen;
  // At takes the column, then the absolute row, both from 1. The 12 characters of "Wendmoor 2.7"
  // put the arrow at 13, its 5 put "Corvanta 1.00" at 18, and those 13 put the rest at 31.
  EXPECT_EQ(s.At(1, 1).attr, 11);    // "Wendmoor 2.7"
  EXPECT_EQ(s.At(13, 1).attr, 9);    // " --> "
  EXPECT_EQ(s.At(18, 1).attr, 10);   // "Corvanta 1.00"
  EXPECT_EQ(s.At(31, 1).attr, 15);   // " Conversion Utility v1.21"
  EXPECT_EQ(s.At(1, 2).attr, 11);
  EXPECT_EQ(s.At(1, W(2)).attr, 12);   // "WARNING:"
  EXPECT_EQ(s.At(9, W(2)).attr, 15);
  EXPECT_EQ(s.At(1, W(11)).attr, 9);   // the question
  EXPECT_EQ(s.At(30, W(11)).attr, 11); // the answer between the brackets
  EXPECT_EQ(r.Row(3), "");
  EXPECT_EQ(r.Row(24), "");
  EXPECT_EQ(r.Row(25), "");
}

TEST(Dialogue, WrongDirectoryThenTheRightOne) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("ynowhere\ncorvanta\nwendmoor\n", dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(13) - up), "Where is your copy of CORVANTA.DAT located? : corvanta");
  EXPECT_EQ(r.Row(W(14) - up), "");
  EXPECT_EQ(r.Row(W(15) - up), "Where is your copy of STATUS.DAT located? : wendmoor");
  EXPECT_EQ(r.Row(W(16) - up), "");
  EXPECT_EQ(r.Row(W(17) - up).substr(0, 62),
            "Updating your STRING.DAT file to a Corvanta 1.00's format...Er");
  // The typed answers in their colours.
  EXPECT_EQ(r.screen.At(1, W(13) - up).attr, 9);
  // The question is 46 characters long, so its answer starts at column 47. The STATUS.DAT question
  // is two shorter, hence 45 below, and has the two colours the other way round.
  EXPECT_EQ(r.screen.At(47, W(13) - up).attr, 11);
  EXPECT_EQ(r.screen.At(1, W(15) - up).attr, 11);
  EXPECT_EQ(r.screen.At(45, W(15) - up).attr, 9);
  // The failed answer's message stood on the row the source question now
  // covers, so it never became a final row.
  EXPECT_EQ(r.transcript.find("File NOT found"), std::string::npos);
}

TEST(Dialogue, SourceQuestionFailureIsAskedAgainInPlace) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("Y\ncorvanta\nbad\nwendmoor\n", dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(15) - up), "Where is your copy of STATUS.DAT located? : wendmoor");
  EXPECT_EQ(r.Row(W(16) - up), "");
  EXPECT_EQ(r.Row(W(17) - up).substr(0, 24), "Updating your STRING.DAT");
}

TEST(Dialogue, MissingStringTableStopsWithCodeOne) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram(wmtest::AnswerAll(false), dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.exitCode, 1);
  // The step's text takes 60 of the 80 columns and the error gets the other 20, so the path breaks
  // inside "wendmoor" and goes on in the next row.
  EXPECT_EQ(r.Row(W(17) - up),
            "Updating your STRING.DAT file to a Corvanta 1.00's format...Error accessing wend");
  EXPECT_EQ(r.Row(W(18) - up), "moor\\data\\STRING.DAT");
  EXPECT_FALSE(wmtest::Exists(dir / "corvanta/data/STRING.DAT"));
}

TEST(Dialogue, InputEndingAtAQuestionStops) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  // The inputs end at the first question, at each of the two directory questions, and inside an
  // answer. That last one, "q", counts as a whole answer, fails, and is asked again with nothing
  // left to read. Code 1 keeps these apart from a refusal, which ends with 0.
  for (std::string keys : {"", "Y", "Ycorvanta\n", "Yq"}) {
    auto r = RunProgram(keys, dir.path());
    EXPECT_EQ(r.exitCode, 1) << keys;
    EXPECT_NE(r.transcript.find("\nNo more input: conversion stopped.\n"), std::string::npos)
        << keys;
  }
}

TEST(Dialogue, LastLineWithoutLineEndCountsAsTheAnswer) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  // "Y" followed directly by the answer, and an answer ended by the input.
  auto r = RunProgram("Ycorvanta\r\nwendmoor", dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(13) - up), "Where is your copy of CORVANTA.DAT located? : corvanta");
  EXPECT_EQ(r.Row(W(15) - up), "Where is your copy of STATUS.DAT located? : wendmoor");
}

TEST(Dialogue, LineEditingErases) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  // The two erasing keys after Y meet an empty line and must leave the question whole. The third
  // takes the x, so "corv" and "anta" join to "corvanta". The literals are split because a \x
  // escape takes in every hex digit after it, and c and a are such digits.
  auto r = RunProgram("Y\x08\x7f" "corvx\x08" "anta\nwendmoor\n", dir.path());
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(13) - up), "Where is your copy of CORVANTA.DAT located? : corvanta");
}

TEST(Dialogue, TranscriptHasNoEscapeAndEveryRowOnce) {
  TempDir dir;
  wmtest::MakeInstallations(dir.path());
  auto r = RunProgram("N", dir.path());
  EXPECT_EQ(r.transcript.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.transcript,
            "Wendmoor 2.7 --> Corvanta 1.00 Conversion Utility v1.21\n"
            "Carries every data file of a Wendmoor installation into a new Corvanta one.\n"
            "\n"
            "\n"
            "WARNING: You must have a significant amount of free disk space available for\n"
            "         this conversion to work properly. I would recommend making sure you\n"
            "         have several megabytes free on your disk before continuing!\n"
            "\n"
            "It is assumed that you have installed a brand new version of Corvanta in\n"
            "another directory and you now want to convert your Wendmoor data files over\n"
            "to Corvanta files which will be placed in their appropriate areas as assigned\n"
            "by you during the Corvanta Install.\n"
            "\n"
            "Would you like to continue? [N]\n");
}

TEST(Options, UsageAndMapping) {
  TempDir dir;
  EXPECT_EQ(RunProgram("", dir.path(), {"--bogus"}).exitCode, 64);
  EXPECT_EQ(RunProgram("", dir.path(), {"--drive", "nonsense"}).exitCode, 64);
  wmtest::MakeInstallations(dir.path());
  // A mapped drive letter reaches the installations.
  auto r = RunProgram("YD:\\corvanta\nd:wendmoor\n", "/", {"--drive", "D=" + dir.path()});
  // The run starts in "/", so only the mapping leads to the files. It has to serve D: with a
  // backslash as well as a small d: without one.
  const int up = ScrolledByWayOut(r);
  EXPECT_EQ(r.Row(W(15) - up), "Where is your copy of STATUS.DAT located? : d:wendmoor");
  EXPECT_NE(r.Row(W(17) - up).find("Error accessing"), std::string::npos);
}

// ---- STRING.DAT ------------------------------------------------------------

constexpr int kCarriedSlots[35] = {81,   162,  243,  325,  406,  487,  568,  649,  730,
                                   811,  892,  973,  1054, 1135, 1216, 1298, 1379, 1460,
                                   1541, 1703, 1784, 1946, 2027, 2108, 2189, 2270, 2351,
                                   2432, 2513, 2594, 2675, 2756, 2837, 2918, 2999};

// A slot is a length byte and 80 characters, 81 bytes in all. Offsets 324 and 1297 hold single
// bytes between slots: 243 + 81 = 324, yet the next slot starts at 325. The expected table is
// built here from the source by these rules and compared byte by byte with what the program wrote.
TEST(StringTable, ConvertedByteForByte) {
  TempDir dir;
  std::string keys = wmtest::MakeInstallations(dir.path());
  // A source with something in every byte, one record and a tail beyond it.
  Bytes src(3263 + 50);
  // The letters repeat every 23 bytes, which does not divide 81, so text taken from a neighbouring
  // slot or shifted by one byte differs.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t('A' + i % 23);
  // Lengths 1 to 35 are all different, so slots that changed places would show.
  for (int i = 0; i < 35; ++i) src[kCarriedSlots[i]] = std::uint8_t(i + 1);
  src[2027] = 200;  // a damaged length: holds the slot's 80 characters
  src[81] = 0;
  src[324] = 0xE1;
  src[1297] = 0x5A;
  for (int off : {0, 1622, 1865, 3080}) src[off] = 10;  // never reach the target
  wmtest::WriteFile(dir / "wendmoor/data/string.dat", src);
  // An installer's table that must be replaced whole.
  wmtest::WriteFile(dir / "corvanta/data/String.Dat", Bytes(5000, 0xEE));

  RunProgram(keys, dir.path());
  Bytes got = wmtest::ReadFile(dir / "corvanta/data/String.Dat");
  // The comparing loop below reads 3809 bytes of got, so a wrong size must end the test here.
  ASSERT_EQ(got.size(), 3809u);
  // One entry means that the table went in under the name already there, String.Dat, with no
  // STRING.DAT or temporary file beside it.
  EXPECT_EQ(wmtest::ListDir(dir / "corvanta/data").size(), 1u);

  // Zeros stand wherever nothing is set below, including the rest of a slot after its text: slot
  // 81, with length 0, stays zero throughout.
  Bytes want(3809, 0);
  for (int i = 0; i < 35; ++i) {
    int off = kCarriedSlots[i];
    int len = std::min<int>(src[off], 80);
    want[off] = std::uint8_t(len);
    std::copy(src.begin() + off + 1, src.begin() + off + 1 + len, want.begin() + off + 1);
  }
  want[324] = 0xE1;
  want[1297] = 0x5A;
  struct D {
    int off;
    std::string text;
  };
  // These texts come from the program, not the source: the slots at 0, 1622, 1865 and 3080 hold
  // other contents there, and those from 3323 on lie past the 3263 bytes of its record.
  for (const D& d : std::vector<D>{
           {0, "\x03\x04[\x03\x05" "Anonymous\x03\x04]"},
           {1622, "\x03\x05" "C\x03\x04ontinue, \x03\x05R\x03\x04" "ead msgs, \x03\x05Q\x03\x04uit? "},
           {1865, "\x03\x04Protocol (\x03\x03?\x03\x04=\x03\x03List\x03\x04) :"},
           {3080, "\x03\x04" "Batch Download Flagging - "},
           {3161, "^4[^5@Y^4]@M^4Begin reading at [^51^4-^5@W^4] (^5Q^4=^5Quit^4): "},
           {3242, "^4[^5@Y^4]@M^4Begin scanning at [^51^4-^5@W^4] (^5Q^4=^5Quit^4): "},
           {3323, "^4Press [^5Enter^4] to use defaults:"},
           {3404, "^4[= ^5Global Newscan Beginning^4 =]"},
           {3485, "^4[= ^5Global Newscan Completed^4 =]"}})
    wmtest::SetStr(want, std::size_t(d.off), d.text);
  EXPECT_EQ(got[2027], 80);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
  EXPECT_EQ(wmtest::ReadFile(dir / "wendmoor/data/string.dat"), src);  // the source unchanged
}

TEST(StringTable, ShortSourceIsRuntimeError100) {
  TempDir dir;
  std::string keys = wmtest::MakeInstallations(dir.path());
  // The record is 3263 bytes, so a file of 3000 ends the read early. The exit code is the number
  // of the runtime error.
  wmtest::WriteFile(dir / "wendmoor/data/STRING.DAT", Bytes(3000, 1));
  auto r = RunProgram(keys, dir.path());
  EXPECT_EQ(r.exitCode, 100);
  const int up = ScrolledByWayOut(r);  // the line at W(18), the way out after it
  EXPECT_EQ(r.Row(W(18) - up), "Runtime error 100 at read wendmoor\\data\\string.dat: short read");
  EXPECT_FALSE(wmtest::Exists(dir / "corvanta/data/STRING.DAT"));
}

TEST(StringTable, SameDirectoryOnBothSidesKeepsNoLoss) {
  TempDir dir;
  std::string keys = wmtest::MakeInstallations(dir.path());
  // The target configuration names the source data directory.
  Bytes tgt(6387, 0);
  // With this data directory at offset 0, source and target are the same file, so the record has
  // to be read before the old file is replaced.
  wmtest::SetStr(tgt, 0, "wendmoor\\data\\");
  wmtest::SetStr(tgt, 164, "corvanta\\msgs\\");
  wmtest::WriteFile(dir / "corvanta/CORVANTA.DAT", tgt);
  Bytes src(3263, 0);
  wmtest::SetStr(src, 1703, "kept across the rewrite");
  wmtest::WriteFile(dir / "wendmoor/data/STRING.DAT", src);
  RunProgram(keys, dir.path());
  Bytes got = wmtest::ReadFile(dir / "wendmoor/data/STRING.DAT");
  // Growing from 3263 to 3809 bytes shows that the file was rewritten. 1703 is a carried slot, so
  // its text has to outlast that.
  ASSERT_EQ(got.size(), 3809u);
  EXPECT_EQ(wmtest::GetStr(got, 1703), "kept across the rewrite");
}

}  // namespace
