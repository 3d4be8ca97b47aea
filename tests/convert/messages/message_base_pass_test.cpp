/*
 * Runs ConvertMessageBases over a small tree of files and compares what it leaves on disk and on
 * the console. A test lays down the .BRD and .MIX of its areas and the MBASES.DAT that lists them,
 * calls Run, then reads back the .HDR and .DAT and looks at rows of the screen model. The console
 * and the working tree are shared state, so a test that runs the pass in a loop resets the console
 * first. A return of -1 means the pass came to its end; other values are the exit code it stopped
 * with.
 */
#include "convert/messages/message_base_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/directories.h"
#include "convert/messages/area_screen.h"
#include "convert/tallies.h"
#include "message_files.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using msgfix::Brd;
using msgfix::IndexRec;
using msgfix::Join;
using msgfix::Records;
using wmtest::Bytes;

// Gives the tests a tree with src/msgs and tgt/msgs and a user list of three entries, which the
// codes \x03 1 to \x03 3 in area names pick from.
class MessageBasePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"src/msgs", "tgt/msgs"}) wmtest::MakeDirs(root_ / d);
    Put("src/USER.LST", msgfix::UserLst({{'1', 0x1E}, {'2', 0x9E}, {'3', 0x0C}}));
  }

  void Put(const std::string& rel, const Bytes& bytes) {
    wmtest::WriteFile(root_ / rel, bytes);
    // Files go to disk directly, so what the path layer has cached is dropped after the write; a
    // later run must see the tree as it now is.
    wm::dos::ForgetCache();
  }
  void Areas(const std::vector<Bytes>& areas) { Put("tgt/MBASES.DAT", Join(areas)); }
  // An empty index still writes a .MIX, of no bytes, so an area without index records differs from
  // one whose file is absent.
  void Base(const std::string& fileBase, const Brd& brd, const std::vector<Bytes>& index) {
    Put("src/msgs/" + fileBase + ".BRD", brd.bytes);
    Put("src/msgs/" + fileBase + ".MIX", Join(index));
  }
  Bytes Out(const std::string& rel) { return wmtest::ReadFile(root_ / ("tgt/msgs/" + rel)); }

  // The exit code of a stop, or -1 when the pass returns.
  int Run() { return wmtest::RunStep(wm::ConvertMessageBases); }

  const wm::Screen& Screen() { return wm::con::ScreenModel(); }
  // Rows and columns count from 1, and blanks at the end of a row are not in its text, which is
  // why an unused row compares equal to "".
  std::string Row(int row) { return Screen().RowText(row); }
  int Fg(int col, int row) { return Screen().At(col, row).attr & 0x0F; }
  // The mask 0x07 drops the attribute's top bit, so 0x1E and 0x9E both give background 1.
  int Bg(int col, int row) { return (Screen().At(col, row).attr >> 4) & 0x07; }

  wmtest::StepEnv root_{wmtest::StepEnv::Tree::kFlat};
};

TEST_F(MessageBasePassTest, EveryMessageBecomesAHeaderAndItsLines) {
  Brd brd;
  brd.Add("Hi\r\nBye\r\n", "First");
  brd.Add("one\ntwo\n");
  brd.Add("");
  brd.Add("Text\r\x01MSGID: 1:2/3 4\rSEEN-BY: 2/3\r\x01PATH: 2/3\r");
  Base("GENERAL", brd, {IndexRec(0xFFFF, 7, 0x40), IndexRec(3, 8, 0x41), IndexRec(4), IndexRec(5)});
  Areas({msgfix::AreaRec("General Chat", "GENERAL")});

  EXPECT_EQ(Run(), -1);

  // A line is stored as a length byte and then its bytes. Carriage returns are kept and counted,
  // line feeds are dropped, and of the three control lines after "Text" only a lone carriage
  // return remains.
  EXPECT_EQ(Out("GENERAL.DAT"),
            (Bytes{3, 'H', 'i', 13, 4, 'B', 'y', 'e', 13, 3, 'o', 'n', 'e', 3, 't', 'w', 'o', 5, 'T',
                   'e', 'x', 't', 13, 1, 13}));
  std::vector<Bytes> hdr = Records(Out("GENERAL.HDR"));
  ASSERT_EQ(hdr.size(), 4u);
  const struct {
    std::uint32_t textPos;
    std::uint16_t textSize;
  } expected[] = {{1, 7}, {10, 6}, {18, 0}, {18, 6}};
  // textPos is the place of the message's first length byte in the .DAT, counted from 1, and
  // textSize leaves the length bytes out. "Hi" and "Bye" give 3 + 4 = 7 but fill 9 bytes, so the
  // second message starts at 10. An empty message adds nothing, so the third and fourth share 18.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(wmtest::U32(hdr[k], 244), expected[k].textPos) << k;
    EXPECT_EQ(wmtest::U16(hdr[k], 248), expected[k].textSize) << k;
    EXPECT_EQ(hdr[k][257], 0x12);
    EXPECT_EQ(wmtest::U32(hdr[k], 252), 708615930u);
    EXPECT_EQ(wmtest::GetStr(hdr[k], 0 + 3), "Sender");
    EXPECT_EQ(wmtest::GetStr(hdr[k], 0 + 40), "Sender Real");
  }
  EXPECT_EQ(wmtest::GetStr(hdr[0], 260), "First");
  // The index record holds 0xFFFF here, and the header gets 0 for it; the 3 of the second record
  // passes unchanged.
  EXPECT_EQ(wmtest::U16(hdr[0], 250), 0);
  EXPECT_EQ(wmtest::U16(hdr[0], 258), 7);
  EXPECT_EQ(hdr[0][256], 0x40);
  EXPECT_EQ(wmtest::U16(hdr[1], 250), 3);
  EXPECT_EQ(hdr[1][256], 0x41);

  // The window was cleared, one empty line, then the area's row.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "General Chat Done.");
  // "Done." starts two columns past the name's length: 12 + 2 = 14.
  EXPECT_EQ(Fg(14, 2), 10);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Screen().CursorRow(), 4);
  EXPECT_EQ(Screen().CursorCol(), 1);
}

TEST_F(MessageBasePassTest, NameIsShownInItsOwnColours) {
  Base("COLOR", Brd{}, {});
  // The caret code ^1 is written, but StripColorCodes leaves it out of the
  // length that places the count.
  Areas({msgfix::AreaRec("\x03" "1Gold\x03" "2Star\x03" "3!^1", "COLOR")});

  EXPECT_EQ(Run(), -1);

  // The name fills columns 1 to 11, "GoldStar!^1", but its stripped length is 9, so "Done." starts
  // at 9 + 2 = 11 and overwrites the 1. The caret stays.
  EXPECT_EQ(Row(2), "GoldStar!^Done.");
  for (int col : {1, 4, 5, 8}) {  // entries 0x1E and 0x9E: yellow on blue
    EXPECT_EQ(Fg(col, 2), 14) << col;
    EXPECT_EQ(Bg(col, 2), 1) << col;
  }
  EXPECT_EQ(Fg(9, 2), 12);  // entry 0x0C
  EXPECT_EQ(Bg(9, 2), 0);
  EXPECT_EQ(Fg(10, 2), 12);
  EXPECT_EQ(Fg(11, 2), 10);
}

TEST_F(MessageBasePassTest, BackgroundOfTheLastCodeStaysAfterTheArea) {
  Base("BLUE", Brd{}, {});
  // The literal is split after \x03 because a hex escape takes in all hex digits that follow;
  // joined, it would swallow the 1 and the B.
  Areas({msgfix::AreaRec("\x03" "1Blue", "BLUE")});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Bg(6, 2), 1);  // "Done." on the name's background
  // No mask here, unlike Bg, so the top bit of the attribute has to be clear as well.
  EXPECT_EQ(Screen().Attribute() >> 4, 1);
}

TEST_F(MessageBasePassTest, EmptyNameAndTrailingCodeShowNothingOfThemselves) {
  Base("A", Brd{}, {});
  Base("B", Brd{}, {});
  Areas({msgfix::AreaRec("", "A"), msgfix::AreaRec("Tail\x03", "B")});
  EXPECT_EQ(Run(), -1);
  // With a length of 0 "Done." goes to column 2, and the blank cell before it shows in the row's
  // text.
  EXPECT_EQ(Row(2), " Done.");
  EXPECT_EQ(Fg(2, 2), 10);
  EXPECT_EQ(Row(4), "Tail Done.");  // L = 4, "Done." at column 6
  EXPECT_EQ(Fg(1, 4), 10);             // still the colour of the first "Done."
}

// A user list one byte short of a single record must act just like one that is absent: the codes
// are taken out of the name and no colour is set.
TEST_F(MessageBasePassTest, WithoutUserListNamesShowWithoutColourCodes) {
  for (bool shortFile : {false, true}) {
    SCOPED_TRACE(shortFile);
    wm::ResetConsole();
    if (shortFile)
      Put("src/USER.LST", Bytes(msgfix::kUserSize - 1, 0x1E));
    else
      std::remove((root_ / "src/USER.LST").c_str());
    // std::remove goes round Put, so the cache has to be dropped here too.
    wm::dos::ForgetCache();
    Brd brd;
    brd.Add("Hello\r");
    Base("PLAIN", brd, {IndexRec(1)});
    Areas({msgfix::AreaRec("\x03" "1Plain\x03" "2 Area", "PLAIN")});
    wm::con::SetColor(11);

    EXPECT_EQ(Run(), -1);

    EXPECT_EQ(Row(2), "Plain Area Done.");
    EXPECT_EQ(Fg(1, 2), 11);  // the colour in effect: no colour change
    EXPECT_EQ(Bg(1, 2), 0);
    EXPECT_EQ(Out("PLAIN.DAT"), (Bytes{6, 'H', 'e', 'l', 'l', 'o', 13}));
  }
}

// Calls the display functions directly. The column 14 they are given is the name's 12 letters plus
// 2, the same place the pass uses.
TEST_F(MessageBasePassTest, ProgressRowCountsMessagesAndIndexRecords) {
  wm::ResetConsole();
  wm::con::Write("x");
  wm::con::WriteLine();
  wm::ShowAreaName("General Chat", nullptr);
  wm::ShowProgress(14, 5, 120);
  EXPECT_EQ(Row(2), "General Chat [5] of [120] msgs");
  const struct {
    // Brackets take colour 9, numbers and words 11. From column 14 the text "[5] of [120] msgs"
    // puts its brackets at 14, 16, 21 and 25 and ends at 30.
    int col, colour;
  } colours[] = {{14, 9}, {15, 11}, {16, 9}, {17, 11}, {20, 11}, {21, 9}, {22, 11}, {25, 9},
                 {26, 11}, {30, 11}};
  for (const auto& c : colours) EXPECT_EQ(Fg(c.col, 2), c.colour) << c.col;
  wm::ShowProgress(14, 6, 120);
  EXPECT_EQ(Row(2), "General Chat [6] of [120] msgs");
  wm::ShowAreaDone(14);
  // "Done." is shorter than the progress text it replaces, so the rest of that text must be
  // blanked as well.
  EXPECT_EQ(Row(2), "General Chat Done.");
  EXPECT_EQ(Screen().CursorRow(), 4);
}

TEST_F(MessageBasePassTest, MissingBrdSkipsTheArea) {
  Brd brd;
  brd.Add("Hello\r");
  Put("src/msgs/NOBRD.MIX", IndexRec(1));
  Base("GOOD", brd, {IndexRec(1)});
  Areas({msgfix::AreaRec("No text", "NOBRD"), msgfix::AreaRec("Neither", "NONE"),
         msgfix::AreaRec("Good", "GOOD")});

  EXPECT_EQ(Run(), -1);

  // The message names the FileBase, not the area's name "No text". A .MIX without its .BRD does
  // not save the area.
  EXPECT_EQ(Row(2), "NOBRD File NOT Found. Skipping.");
  EXPECT_EQ(Fg(1, 2), 11);
  EXPECT_EQ(Fg(6, 2), 9);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "NONE File NOT Found. Skipping.");
  EXPECT_EQ(Row(6), "Good Done.");
  // A skipped area still leaves its two output files, both empty.
  for (const char* f : {"NOBRD.HDR", "NOBRD.DAT", "NONE.HDR", "NONE.DAT"}) {
    ASSERT_TRUE(wmtest::Exists(root_ / (std::string("tgt/msgs/") + f))) << f;
    EXPECT_TRUE(Out(f).empty()) << f;
  }
  EXPECT_EQ(Records(Out("GOOD.HDR")).size(), 1u);
  // Each skip is a notice about the .BRD that is not there.
  const std::vector<wm::note::Notice>& n = wm::note::All();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].kind, wm::note::Kind::kSkipped);
  EXPECT_EQ(n[0].text, "NOBRD File NOT Found. Skipping.");
  EXPECT_EQ(n[0].dosPath, "src\\msgs\\NOBRD.BRD");
  EXPECT_EQ(n[0].hostPath, root_ / "src/msgs/NOBRD.BRD");
  EXPECT_EQ(n[1].text, "NONE File NOT Found. Skipping.");
  EXPECT_EQ(n[1].dosPath, "src\\msgs\\NONE.BRD");
  const wm::note::Tallies& t = wm::note::Steps().back().tallies;
  EXPECT_EQ(t[std::size_t(wm::tally::kAreasSkipped)], 2);
  EXPECT_EQ(t[std::size_t(wm::tally::kAreasConverted)], 1);
}

// sub\X really exists as a .BRD and .MIX, so the skip can come only from the form of the name and
// not from a file that is missing.
TEST_F(MessageBasePassTest, FileBaseThatIsNotAPlainNameIsSkipped) {
  wmtest::MakeDirs(root_ / "src/msgs/sub");
  Brd brd;
  brd.Add("Hello\r");
  Put("src/msgs/sub/X.BRD", brd.bytes);
  Put("src/msgs/sub/X.MIX", IndexRec(1));
  // The length 3 is given because a string built from the literal alone would end at the zero
  // byte.
  const std::string names[] = {"sub\\X", "sub/X", "C:X", std::string("X\0Y", 3)};
  std::vector<Bytes> areas;
  for (const std::string& n : names) areas.push_back(msgfix::AreaRec("Bad", n));
  areas.push_back(msgfix::AreaRec("Good", "GOOD"));
  Base("GOOD", brd, {IndexRec(1)});
  Areas(areas);

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Row(2), "sub\\X is not a plain file name. Skipping.");
  EXPECT_EQ(Fg(1, 2), 11);
  EXPECT_EQ(Fg(6, 2), 9);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "sub/X is not a plain file name. Skipping.");
  EXPECT_EQ(Row(6), "C:X is not a plain file name. Skipping.");
  EXPECT_EQ(Row(10), "Good Done.");
  // Unlike an area whose .BRD is missing, these leave no output files at all.
  EXPECT_EQ(wmtest::ListDir(root_ / "tgt/msgs"), (std::vector<std::string>{"GOOD.DAT", "GOOD.HDR"}));
  EXPECT_EQ(wmtest::ListDir(root_ / "src/msgs/sub"), (std::vector<std::string>{"X.BRD", "X.MIX"}));
}

// A negative TextPos stops the pass before the header is written, so one is kept. The other two
// cases are found only when the walk should move on: the second header and its text are already
// out, but TextPos + TextLen does not lie past that header.
TEST_F(MessageBasePassTest, DamagedHeadersStopTheRunWithAMessage) {
  const struct {
    const char* name;
    std::int32_t textPos;  // of the second message's header
    std::size_t headersKept;
  } cases[] = {
      {"negative", -1, 1},
      {"most negative", std::numeric_limits<std::int32_t>::min(), 1},
      {"walk back to the start", 0, 2},
      {"walk onto itself", -1000, 2},  // set relative to the header below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wm::ResetConsole();
    Brd brd;
    brd.Add("One\r");
    std::size_t second = brd.Add("Two\r");
    brd.Add("Three\r");
    std::int32_t pos = c.textPos;
    // The second header is at 344 + 4 = 348, so TextPos becomes 344, and with the 4 bytes of
    // "Two\r" the sum is 348 again.
    if (pos == -1000) pos = std::int32_t(second) - 4;  // TextPos + TextLen = the header itself
    brd.SetTextPos(second, pos);
    Base("BROKEN", brd, {IndexRec(1), IndexRec(2), IndexRec(3)});
    Areas({msgfix::AreaRec("Broken", "BROKEN"), msgfix::AreaRec("Next", "NEXT")});

    EXPECT_EQ(Run(), 1);

    EXPECT_EQ(Row(2), "Broken [2] of [3] msgs");
    EXPECT_EQ(Row(3), "BROKEN.BRD: message 2 has a damaged header.");
    EXPECT_EQ(Fg(1, 3), 12);
    EXPECT_EQ(Records(Out("BROKEN.HDR")).size(), c.headersKept);
    Bytes dat = Out("BROKEN.DAT");
    // "One\r" and "Two\r" take 5 bytes each with their length byte.
    EXPECT_EQ(dat.size(), c.headersKept == 1 ? 5u : 10u);
    // The stop ends the whole run, so the area after the broken one is not begun.
    EXPECT_FALSE(wmtest::Exists(root_ / "tgt/msgs/NEXT.HDR"));
  }
}

TEST_F(MessageBasePassTest, TextIsReadAfterItsHeaderAndTextPosLeadsOn) {
  // First header, "Ab\r", "xyz", second header, "Cd\r": the first header's
  // TextPos + TextLen (347 + 3) passes over "xyz".
  Brd brd;
  std::size_t first = brd.Add("Ab\r");
  brd.SetTextPos(first, 347);
  brd.bytes.insert(brd.bytes.end(), {'x', 'y', 'z'});
  ASSERT_EQ(brd.Add("Cd\r"), 350u);
  Base("GAP", brd, {IndexRec(1), IndexRec(2)});
  Areas({msgfix::AreaRec("Gap", "GAP")});

  EXPECT_EQ(Run(), -1);

  // "Ab\r" lies at 344, straight after the header, while TextPos says 347. Text read from TextPos
  // would have given "xyz".
  EXPECT_EQ(Out("GAP.DAT"), (Bytes{3, 'A', 'b', 13, 3, 'C', 'd', 13}));
  EXPECT_EQ(Records(Out("GAP.HDR")).size(), 2u);
}

TEST_F(MessageBasePassTest, IndexRecordsPairWithMessagesByOrder) {
  Brd brd;
  for (int k = 0; k < 3; ++k) brd.Add("m\r");
  Brd lone;
  lone.Add("x\r");
  // Fewer index records than messages: the last one read stays current.
  Base("FEWER", brd, {IndexRec(11, 21, 31), IndexRec(12, 22, 32)});
  // No index record at all: the index fields are zero, the date too.
  Base("NOINDEX", lone, {});
  Areas({msgfix::AreaRec("Fewer", "FEWER"), msgfix::AreaRec("None", "NOINDEX")});

  EXPECT_EQ(Run(), -1);

  std::vector<Bytes> hdr = Records(Out("FEWER.HDR"));
  ASSERT_EQ(hdr.size(), 3u);
  const std::uint16_t word250[] = {11, 12, 12};
  // The third message has no index record of its own and takes the fields of the second: 12, 22
  // and 32.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(wmtest::U16(hdr[k], 250), word250[k]) << k;
    EXPECT_EQ(wmtest::U16(hdr[k], 258), word250[k] + 10) << k;
    EXPECT_EQ(hdr[k][256], word250[k] + 20) << k;
  }
  std::vector<Bytes> none = Records(Out("NOINDEX.HDR"));
  ASSERT_EQ(none.size(), 1u);
  // The 7 bytes from 250 are the word, the four-byte date at 252 and the byte at 256; the byte at
  // 257 does not come from the index and keeps its value.
  EXPECT_EQ(wmtest::Slice(none[0], 250, 7), Bytes(7, 0));
  EXPECT_EQ(none[0][257], 0x12);
  EXPECT_EQ(wmtest::Slice(none[0], 258, 2), Bytes(2, 0));
}

TEST_F(MessageBasePassTest, TextThatEndsEarlyIsWhatWasDelivered) {
  Brd brd;
  brd.Add("One\r");
  std::size_t last = brd.Add("Tw");
  // The header promises 500 bytes where the file has 2. The size written is the 2 that were read,
  // and since TextPos + TextLen then lies past the end of the file, the walk ends as usual.
  brd.SetTextLen(last, 500);
  Base("SHORT", brd, {IndexRec(1), IndexRec(2)});
  Areas({msgfix::AreaRec("Short", "SHORT")});

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Out("SHORT.DAT"), (Bytes{4, 'O', 'n', 'e', 13, 2, 'T', 'w'}));
  std::vector<Bytes> hdr = Records(Out("SHORT.HDR"));
  ASSERT_EQ(hdr.size(), 2u);
  EXPECT_EQ(wmtest::U32(hdr[1], 244), 6u);
  EXPECT_EQ(wmtest::U16(hdr[1], 248), 2);
  EXPECT_EQ(Row(2), "Short Done.");
}

// The 100 bytes left are less than a header of 344, which ends in exit code 100, not the 1 of a
// damaged header.
TEST_F(MessageBasePassTest, HeaderCutShortIsARuntimeError) {
  Brd brd;
  brd.Add("One\r");
  brd.bytes.resize(brd.bytes.size() + 100, 0);  // a part of a header
  Base("CUT", brd, {IndexRec(1)});
  Areas({msgfix::AreaRec("Cut", "CUT")});
  EXPECT_EQ(Run(), 100);
  EXPECT_EQ(Records(Out("CUT.HDR")).size(), 1u);
}

TEST_F(MessageBasePassTest, IndexCutShortIsARuntimeErrorWhenItIsReached) {
  Brd brd;
  for (int k = 0; k < 3; ++k) brd.Add("m\r");
  Bytes index = Join({IndexRec(1), IndexRec(2)});
  // The partial record matters only because a third message asks for it; the first two are
  // converted before the read fails.
  index.resize(index.size() + 10, 0);  // a part of a third index record
  Put("src/msgs/PART.BRD", brd.bytes);
  Put("src/msgs/PART.MIX", index);
  Areas({msgfix::AreaRec("Part", "PART")});
  EXPECT_EQ(Run(), 100);
  // The two messages before it keep their headers.
  EXPECT_EQ(Records(Out("PART.HDR")).size(), 2u);
  EXPECT_EQ(Row(3), "Runtime error 100 at read src\\msgs\\PART.MIX: short read");
}

TEST_F(MessageBasePassTest, LongTextsAreConvertedWhole) {
  std::string text;
  for (int k = 0; text.size() < 65000; ++k) text += "Line " + std::to_string(k) + " of a long text\r\n";
  // The loop stops a little past 65000 bytes, so resize fills the rest with zero bytes up to
  // 65535, the most a 16-bit length can hold. These are counted in the size below; only line feeds
  // are not.
  text.resize(65535);
  Brd brd;
  brd.Add(text);
  brd.Add("After\r");
  Base("LONG", brd, {IndexRec(1), IndexRec(2)});
  Areas({msgfix::AreaRec("Long", "LONG")});

  EXPECT_EQ(Run(), -1);

  std::vector<Bytes> hdr = Records(Out("LONG.HDR"));
  ASSERT_EQ(hdr.size(), 2u);
  std::size_t lineFeeds = std::size_t(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(wmtest::U16(hdr[0], 248), 65535 - lineFeeds);
  Bytes dat = Out("LONG.DAT");
  // The last message takes 7 bytes, a length byte and "After\r", so it starts 7 before the end,
  // plus 1 because positions count from 1.
  EXPECT_EQ(wmtest::U32(hdr[1], 244), dat.size() - 7 + 1);
  EXPECT_EQ(wmtest::Slice(dat, dat.size() - 7, 7), (Bytes{6, 'A', 'f', 't', 'e', 'r', 13}));
}

TEST_F(MessageBasePassTest, MissingMbasesStops) {
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "tgt\\MBASES.DAT NOT found. Please fix.");
}

TEST_F(MessageBasePassTest, EmptyMbasesWritesOneEmptyLine) {
  // Text on the screen beforehand shows that the pass clears it even when there are no areas.
  wm::con::WriteLine("left over");
  Areas({});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Screen().CursorRow(), 2);
  EXPECT_TRUE(wmtest::ListDir(root_ / "tgt/msgs").empty());
}

TEST_F(MessageBasePassTest, EmptyBrdShowsTheNameAndDone) {
  Put("src/msgs/EMPTY.BRD", {});
  Put("src/msgs/EMPTY.MIX", Join({IndexRec(1), IndexRec(2)}));
  // An older .DAT of 10 bytes must be emptied, not left or added to, and the two index records
  // without messages must give no headers.
  Put("tgt/msgs/EMPTY.DAT", Bytes(10, 1));
  Areas({msgfix::AreaRec("Empty", "EMPTY")});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(2), "Empty Done.");
  EXPECT_TRUE(Out("EMPTY.HDR").empty());
  EXPECT_TRUE(Out("EMPTY.DAT").empty());
}

// Both areas name one .BRD, the second in lower case. The output holds a single copy of the
// message, so the second area must not append to what the first wrote.
TEST_F(MessageBasePassTest, SameFileBaseTwiceConvertsBoth) {
  Brd brd;
  brd.Add("Twice\r");
  Base("SAME", brd, {IndexRec(1)});
  Areas({msgfix::AreaRec("First", "SAME"), msgfix::AreaRec("Second", "same")});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(2), "First Done.");
  EXPECT_EQ(Row(4), "Second Done.");
  EXPECT_EQ(Out("SAME.DAT"), (Bytes{6, 'T', 'w', 'i', 'c', 'e', 13}));
  EXPECT_EQ(Records(Out("SAME.HDR")).size(), 1u);
}

}  // namespace
