// Damaged source files, one kind of damage per case, each in a whole run of
// the program on an otherwise complete installation. Every case ends in one
// of three ways: converted as the conversion defines it (exit 0, the files
// checked), passed over with its notice (exit 0, the notice on the screen),
// or stopped with a clear message and a non-zero exit code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/harness.h"
#include "support/small_install.h"

namespace {

using wmtest::Bytes;

using wmtest::Board;
using wmtest::Brd;
using wmtest::Entry;
using wmtest::FileArea;
using wmtest::Filled;
using wmtest::Header;
using wmtest::Index;
using wmtest::Join;
using wmtest::Macros;
using wmtest::StringTable;
using wmtest::User;
using Install = wmtest::SmallInstall;

// The caller keeps n within b.size(); nothing here checks it.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

// One row of the table. EndsAsDefined runs damage on a complete installation before the program
// starts, and files after it has ended. An empty text means that no message is looked for.
struct Case {
  const char* name;
  std::function<void(const Install&)> damage;
  bool messages;     // answer Y to the message bases
  int exitCode;
  std::string text;  // on the screen (the transcript of the run)
  std::function<void(const Install&)> files;  // the files it left
};

// What CORVANTA.DAT holds as long as a run has not written to it: 6387 bytes, zero but for the two
// paths at 0 and 164. The comparison is byte for byte, so this has to change together with the
// file that the installation starts from.
const Bytes kInstalledConfig = [] {
  Bytes t(6387, 0);
  wmtest::SetStr(t, 0, "corvanta\\data\\");
  wmtest::SetStr(t, 164, "corvanta\\msgs\\");
  return t;
}();

// For the cases that stop early: the run must have ended before its first write to the installed
// configuration.
void ConfigUntouched(const Install& in) {
  EXPECT_EQ(wmtest::ReadFile(in.Tgt("CORVANTA.DAT")), kInstalledConfig);
}

// The table is built at the first call and then kept, so it is ready whenever the test
// registration asks for it, in whatever order the globals are set up.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // STRING.DAT
      {"StringTableMissing", [](const Install& in) { in.Drop("data/STRING.DAT"); }, false, 1,
       "Error accessing wendmoor\\data\\STRING.DAT",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/STRING.DAT")); }},
      {"StringTableShort", [](const Install& in) { in.Put("data/STRING.DAT", Bytes(3000, 0)); },
       false, 100, "Runtime error 100 at read wendmoor\\data\\string.dat",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/STRING.DAT")); }},
      {"StringTableLengthsAboveCapacity",
       [](const Install& in) { in.Put("data/STRING.DAT", Filled(3263, 0xFF)); }, false, 0, "",
       [](const Install& in) {
         // Slots in the target are 81 bytes, a length and 80 characters. One starts at 81, its
         // characters fill 82 to 161, and the next length is at 162. The source gives every length
         // as 255, so 80 at both places shows the cut, and 0xFF at 82 shows that the characters
         // themselves are kept.
         Bytes t = in.Out("data/STRING.DAT");
         ASSERT_EQ(t.size(), 3809u);
         EXPECT_EQ(t[81], 80);  // cut to the slot's capacity
         EXPECT_EQ(t[82], 0xFF);
         EXPECT_EQ(t[162], 80);  // the next slot's length, not a character
       }},
      // BOARDS.DAT
      {"BoardsMissing", [](const Install& in) { in.Drop("data/BOARDS.DAT"); }, false, 1,
       "Error accessing BOARDS.DAT",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/MBASES.DAT")); }},
      {"BoardsTrailingPartRecord",
       [](const Install& in) {
         // A board takes 223 bytes, as in the two cases below, so the 100 extra ones are no whole
         // record. They are left out without an error: one record of 272 bytes comes out and the
         // run goes on to exit 0, unlike a part record in USER.LST or UPLOADS.DAT, which ends in
         // error 100.
         in.Put("data/BOARDS.DAT", Join({Board("General", "GENERAL"), Filled(100, 0x41)}));
       },
       false, 0, "", [](const Install& in) { EXPECT_EQ(in.Out("data/MBASES.DAT").size(), 272u); }},
      {"BoardsAllFF",
       [](const Install& in) { in.Put("data/BOARDS.DAT", Filled(223, 0xFF)); }, true, 0,
       " File NOT Found. Skipping.",
       [](const Install& in) {
         // Each length byte of 255 is cut to what its field can hold: 40 at 0, so that the next
         // field starts at 0 + 1 + 40 = 41, where the limit is 8, and 50 at 203.
         Bytes a = in.Out("data/MBASES.DAT");
         ASSERT_EQ(a.size(), 272u);
         EXPECT_EQ(a[0], 40);
         EXPECT_EQ(a[41], 8);
         EXPECT_EQ(a[203], 50);
       }},
      {"BoardsAllZero", [](const Install& in) { in.Put("data/BOARDS.DAT", Bytes(223, 0)); }, true,
       0, " File NOT Found. Skipping.",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/.HDR").size(), 0u); }},
      {"FileBaseIsAPath",
       [](const Install& in) { in.Put("data/BOARDS.DAT", Board("General", "..\\X")); }, true, 0,
       "..\\X is not a plain file name. Skipping.",
       [](const Install& in) { EXPECT_TRUE(wmtest::ListDir(in.Tgt("msgs")).empty()); }},
      // Message bases
      {"MixMissing", [](const Install& in) { in.Drop("msgs/GENERAL.MIX"); }, true, 0,
       "GENERAL.MIX not found, messages converted without their index.",
       [](const Install& in) {
         // The messages as with an index of all-zero records.
         Bytes hdr = in.Out("msgs/GENERAL.HDR");
         ASSERT_EQ(hdr.size(), 2 * 326u);
         // Both headers are looked at, message 1 at 0 and message 2 at 326. Without an index the
         // bytes around 257 are zero, but 257 itself is 0x12 all the same.
         for (std::size_t at : {0u, 326u}) {
           EXPECT_EQ(wmtest::Slice(hdr, at + 250, 7), Bytes(7, 0));
           EXPECT_EQ(hdr[at + 257], 0x12);
           EXPECT_EQ(wmtest::Slice(hdr, at + 258, 2), Bytes(2, 0));
         }
         // Each line is stored as a length byte and its characters. The carriage return counts and
         // the line feed is dropped, so "Hi" takes 3 and "Bye" takes 4.
         EXPECT_EQ(in.Out("msgs/GENERAL.DAT"), (Bytes{3, 'H', 'i', 13, 4, 'B', 'y', 'e', 13}));
       }},
      {"BrdMissing", [](const Install& in) { in.Drop("msgs/GENERAL.BRD"); }, true, 0,
       "GENERAL File NOT Found. Skipping.",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/GENERAL.DAT").size(), 0u); }},
      {"MixCut",
       [](const Install& in) { in.Put("msgs/GENERAL.MIX", Join({Index(1), Filled(20, 0xFF)})); },
       true, 100, "Runtime error 100 at read wendmoor\\msgs\\GENERAL.MIX",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 326u); }},
      {"MixEmpty", [](const Install& in) { in.Put("msgs/GENERAL.MIX", {}); }, true, 0,
       "General Done.",
       [](const Install& in) {
         // Two headers come out although the index holds no record at all: an entry past its end
         // counts as zeros. Only a record cut in the middle, as in MixCut, is a read error.
         Bytes h = in.Out("msgs/GENERAL.HDR");
         ASSERT_EQ(h.size(), 2 * 326u);
         EXPECT_EQ(wmtest::U16(h, 250), 0);  // an all-zero index record
         EXPECT_EQ(wmtest::U32(h, 252), 0u);
       }},
      {"NegativeTextPos",
       [](const Install& in) {
         Bytes b = Brd({"Hi\r\n", "Bye\r\n"});
         // The second header starts at 348, after the 344 bytes of the first and the 4 of
         // "Hi\r\n". Its first four bytes are the text position.
         wmtest::SetU32(b, 348, 0xFFFFFFFB);  // -5
         in.Put("msgs/GENERAL.BRD", b);
       },
       true, 1, "GENERAL.BRD: message 2 has a damaged header.",
       [](const Install& in) {
         // The negative position is refused before a header for message 2 is written, so message 1
         // stands alone with its 326 bytes and its one line.
         EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 326u);
         EXPECT_EQ(in.Out("msgs/GENERAL.DAT"), (Bytes{3, 'H', 'i', 13}));
         EXPECT_FALSE(in.Made("data/NODE1.DAT"));  // nothing after the stop
       }},
      {"AllZeroHeader",
       [](const Install& in) { in.Put("msgs/GENERAL.BRD", Bytes(344, 0)); }, true, 1,
       "GENERAL.BRD: message 1 has a damaged header.",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 326u); }},
      {"AllFFHeader",
       [](const Install& in) { in.Put("msgs/GENERAL.BRD", Filled(344 + 10, 0xFF)); }, true, 1,
       "GENERAL.BRD: message 1 has a damaged header.",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 0u); }},
      {"TextPosBackwards",
       [](const Install& in) {
         Bytes b = Brd({"Hi\r\n", "Bye\r\n"});
         // Byte 10 lies inside the first header, far behind the place reached by then. This is
         // found later than a negative position: the header of message 2 is already written when
         // the run stops, hence 2 * 326 bytes here against 326 in NegativeTextPos.
         wmtest::SetU32(b, 348, 10);  // the second text "at" byte 10
         in.Put("msgs/GENERAL.BRD", b);
       },
       true, 1, "GENERAL.BRD: message 2 has a damaged header.",
       [](const Install& in) { EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 2 * 326u); }},
      {"HugeTextPos",
       [](const Install& in) {
         Bytes b = Brd({"Hi\r\n", "Bye\r\n"});
         // The largest positive 32-bit value, so the check for a negative position lets it
         // through. The text of message 1 still comes out whole; what is lost is message 2, since
         // looking for a header past the end of the file counts as the end of the messages and not
         // as damage.
         wmtest::SetU32(b, 0, 0x7FFFFFFF);  // the next header far beyond the end
         in.Put("msgs/GENERAL.BRD", b);
       },
       true, 0, "General Done.",
       [](const Install& in) {
         EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 326u);
         EXPECT_EQ(in.Out("msgs/GENERAL.DAT"), (Bytes{3, 'H', 'i', 13}));
       }},
      {"HeaderCutShort",
       [](const Install& in) {
         // Only 100 of the 344 bytes of a second header are there. A header that begins but does
         // not end is a read error, while a file that ends right after a text is complete. Message
         // 1 has been written by then and stays.
         in.Put("msgs/GENERAL.BRD", Join({Brd({"Hi\r\n"}), Bytes(100, 0)}));
       },
       true, 100, "Runtime error 100 at read wendmoor\\msgs\\GENERAL.BRD",
       [](const Install& in) {
         EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 326u);
         EXPECT_EQ(in.Out("msgs/GENERAL.DAT"), (Bytes{3, 'H', 'i', 13}));
       }},
      {"TextLenBeyondTheEnd",
       [](const Install& in) {
         Bytes b = Brd({"Hi\r\nthere"});
         // The text length is the two bytes at 4. It claims 65535 bytes where 9 follow, and the
         // text is then taken up to the end of the file without an error.
         wmtest::SetU16(b, 4, 0xFFFF);
         in.Put("msgs/GENERAL.BRD", b);
       },
       true, 0, "General Done.",
       [](const Install& in) {
         Bytes h = in.Out("msgs/GENERAL.HDR");
         ASSERT_EQ(h.size(), 326u);
         // 3 for "Hi" with its carriage return and 5 for "there"; the line feed and the length
         // bytes in the .DAT file are not counted.
         EXPECT_EQ(wmtest::U16(h, 248), 8);  // what was delivered: "Hi" 13 "there"
         EXPECT_EQ(in.Out("msgs/GENERAL.DAT"), (Bytes{3, 'H', 'i', 13, 5, 't', 'h', 'e', 'r', 'e'}));
       }},
      {"UserListShortForTheColours",
       [](const Install& in) {
         // Two literals, because a hex escape takes in every hex digit after it: "\x031" would be
         // the single character 0x31 instead of 0x03 followed by a 1.
         in.Put("data/BOARDS.DAT", Board("\x03" "1General", "GENERAL"));
         // Less than the 2089 bytes of one user record. The message bases get by without it, and
         // the same file ends the run with error 100 when the users are converted.
         in.Put("data/USER.LST", Bytes(1000, 0x1E));
       },
       true, 100, "General Done.",  // the names go plain; the users then stop
       [](const Install& in) {
         // Both messages were finished before the stop, but no user record was.
         EXPECT_EQ(in.Out("msgs/GENERAL.HDR").size(), 2 * 326u);
         EXPECT_EQ(in.Out("data/USERS.DAT").size(), 0u);
       }},
      // STATUS.DAT, CORVANTA.DAT, MODEM.DAT
      {"StatusShort", [](const Install& in) { in.Put("STATUS.DAT", Bytes(320, 0)); }, false, 100,
       "Runtime error 100 at read wendmoor\\STATUS.DAT",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/STRING.DAT")); }},
      {"StatusAllFF", [](const Install& in) { in.Put("STATUS.DAT", Filled(5666, 0xFF)); }, false,
       1, "Error accessing ",  // its data directory names nothing
       [](const Install& in) { EXPECT_FALSE(in.Made("data/STRING.DAT")); }},
      {"InstalledConfigShort",
       [](const Install& in) { wmtest::WriteFile(in.Tgt("CORVANTA.DAT"), Bytes(6000, 0)); }, false,
       100, "Runtime error 100 at read corvanta\\CORVANTA.DAT",
       [](const Install& in) { EXPECT_EQ(in.Out("CORVANTA.DAT").size(), 6000u); }},
      {"ModemMissing", [](const Install& in) { in.Drop("data/MODEM.DAT"); }, false, 1,
       "Error finding MODEM.DAT",
       [](const Install& in) {
         // MODEM.DAT has to be found before the configuration is rewritten or a node file is made,
         // so a stop here leaves neither half done.
         ConfigUntouched(in);
         EXPECT_FALSE(in.Made("data/NODE1.DAT"));
       }},
      {"ModemShort", [](const Install& in) { in.Put("data/MODEM.DAT", Bytes(100, 0)); }, false,
       100, "Runtime error 100 at read wendmoor\\data\\MODEM.DAT",
       [](const Install& in) {
         // The record is also read in full before either file is touched: 100 bytes are too few
         // for its 229.
         ConfigUntouched(in);
         EXPECT_FALSE(in.Made("data/NODE1.DAT"));
       }},
      {"ModemAllFF", [](const Install& in) { in.Put("data/MODEM.DAT", Filled(229, 0xFF)); }, false,
       0, "",
       [](const Install& in) {
         // The lengths of 255 are cut again: 50 at 3, so the next field starts at 3 + 1 + 50 = 54,
         // where 40 is the limit.
         Bytes n = in.Out("data/NODE1.DAT");
         ASSERT_EQ(n.size(), 275u);
         EXPECT_EQ(n[3], 50);
         EXPECT_EQ(n[54], 40);
         EXPECT_EQ(n[181], 0x07);
         EXPECT_EQ(n[274], 0);
       }},
      // USER.LST, MACRO.LST
      {"UsersTrailingPartRecord",
       [](const Install& in) { in.Put("data/USER.LST", Join({User("SYSOP", 0), Bytes(500, 0)})); },
       false, 100, "Runtime error 100 at read wendmoor\\data\\user.lst",
       [](const Install& in) { EXPECT_EQ(in.Out("data/USERS.DAT").size(), 2211u); }},
      {"MacroNumbersOutside",
       [](const Install& in) {
         // A number below zero, one far past the end and one that fits. Macro records count from
         // 0, so user C with number 1 gets the second, "one".
         in.Put("data/USER.LST", Join({User("A", -1), User("B", 0x7FFFFFFF), User("C", 1)}));
         // The 100 bytes at the end are no whole macro record and do not stop the run.
         in.Put("data/MACRO.LST", Join({Macros("zero"), Macros("one"), Bytes(100, 'x')}));
       },
       false, 0, "[3] of [3] Users",
       [](const Install& in) {
         Bytes u = in.Out("data/USERS.DAT");
         ASSERT_EQ(u.size(), 3 * 2211u);
         // The macro field is at 1542 in each user record of 2211 bytes. A and B have an empty one
         // there, at 1542 and at 2211 + 1542 = 3753, and only C's, at 5964, is filled.
         EXPECT_EQ(u[1542], 0);
         EXPECT_EQ(u[2211 + 1542], 0);
         EXPECT_EQ(wmtest::GetStr(u, 2 * 2211 + 1542), "one");
       }},
      {"MacroPastTheLastWholeRecord",
       [](const Install& in) {
         in.Put("data/USER.LST", User("A", 1));
         // Record 1 is the one that the user asks for, and only its first 500 bytes exist. It
         // counts as no macro at all: neither a half-filled one nor a read error.
         in.Put("data/MACRO.LST", Join({Macros("zero"), Head(Macros("one"), 500)}));
       },
       false, 0, "[1] of [1] Users",
       [](const Install& in) { EXPECT_EQ(in.Out("data/USERS.DAT")[1542], 0); }},
      {"UserLengthsAboveCapacity",
       [](const Install& in) { in.Put("data/USER.LST", Filled(2089, 0xFF)); }, false, 0,
       "[1] of [1] Users",
       [](const Install& in) {
         Bytes u = in.Out("data/USERS.DAT");
         ASSERT_EQ(u.size(), 2211u);
         EXPECT_EQ(u[0], 36);
         EXPECT_EQ(u[208], 30);   // a Str[30] read as 30, within the target's 35
         // Byte 239 is the first after the 30 characters at 209 to 238. Zero shows that the unused
         // end of the wider target field is cleared and holds no 0xFF from the source.
         EXPECT_EQ(u[208 + 1 + 30], 0);
         EXPECT_EQ(u[1542], 0);   // macro number -1: none
       }},
      // NETWORK.DAT
      {"NetworkMissing", [](const Install& in) { in.Drop("data/NETWORK.DAT"); }, false, 0,
       "wendmoor\\data\\NETWORK.DAT file NOT found, skipping conversion.",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/NETWORK.DAT")); }},
      {"NetworkShort", [](const Install& in) { in.Put("data/NETWORK.DAT", Bytes(50, 0)); }, false,
       100, "Runtime error 100 at read wendmoor\\data\\NETWORK.DAT",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/NETWORK.DAT")); }},
      // UPLOADS.DAT and the listings
      {"UploadsMissing", [](const Install& in) { in.Drop("data/UPLOADS.DAT"); }, false, 0,
       "wendmoor\\data\\UPLOADS.DAT not found, no file areas converted.",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/FBASES.DAT")); }},
      {"UploadsTrailingPartRecord",
       [](const Install& in) {
         in.Put("data/UPLOADS.DAT", Join({FileArea("FILES"), Bytes(30, 'u')}));
       },
       false, 100, "Runtime error 100 at read wendmoor\\data\\UPLOADS.DAT",
       [](const Install& in) {
         EXPECT_EQ(in.Out("data/FBASES.DAT").size(), 2 * 237u);  // the copy pads it
         // The listing of the first area is done, two entries of 146 bytes, before the part record
         // is read and stops the run.
         EXPECT_EQ(in.Out("data/FILES.DIR").size(), 2 * 146u);
       }},
      {"ListingMissing", [](const Install& in) { in.Drop("data/FILES.DIR"); }, false, 0,
       "wendmoor\\data\\FILES.DIR not found, empty listing created.",
       [](const Install& in) { EXPECT_EQ(in.Out("data/FILES.DIR").size(), 0u); }},
      {"ListingNameIsAPath",
       [](const Install& in) { in.Put("data/UPLOADS.DAT", FileArea("..\\FILES")); }, false, 0,
       "..\\FILES is not a plain file name, area skipped.",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/FILES.DIR")); }},
      {"ListingTrailingPartEntry",
       [](const Install& in) {
         // The 40 bytes begin a second entry. The first one is already written when the read
         // fails, so the target is left with exactly one.
         in.Put("data/FILES.DIR", Join({Entry("A.ZIP"), Bytes(40, 'e')}));
       },
       false, 100, "Runtime error 100 at read wendmoor\\data\\FILES.DIR",
       [](const Install& in) { EXPECT_EQ(in.Out("data/FILES.DIR").size(), 146u); }},
      {"ListingLengthsAboveCapacity",
       [](const Install& in) { in.Put("data/FILES.DIR", Filled(146, 0xFF)); }, false, 0, "",
       [](const Install& in) {
         // The lengths are cut to 12 and 60, the second field starting at 0 + 1 + 12 = 13. Bytes
         // 78 and 145 are zero in spite of a source that is 0xFF throughout.
         Bytes e = in.Out("data/FILES.DIR");
         ASSERT_EQ(e.size(), 146u);
         EXPECT_EQ(e[0], 12);
         EXPECT_EQ(e[13], 60);
         EXPECT_EQ(e[78], 0);
         EXPECT_EQ(e[145], 0);
       }},
      // The record copies and the history
      {"CopiesTrailingPartRecords",
       [](const Install& in) {
         // Three copies, each with a part record: 5 bytes after one of 39, 7 bytes alone, and 20
         // after two of 45. The first two are padded, while the history drops its part.
         in.Put("data/NAMES.LST", Bytes(39 + 5, 'n'));
         in.Put("data/GFILES.DAT", Bytes(7, 'g'));
         in.Put("data/ZLOG.DAT", Join({Bytes(45, 'a'), Bytes(45, 'b'), Bytes(20, 'c')}));
       },
       false, 0, "Updating your history file...",
       [](const Install& in) {
         Bytes idx = in.Out("data/USERS.IDX");
         ASSERT_EQ(idx.size(), 78u);
         // The second record starts at 39, so its 5 bytes end at 43, and zeros fill it from 44 up
         // to 78.
         EXPECT_EQ(idx[43], 'n');
         EXPECT_EQ(idx[44], 0);
         // 7 bytes and 111 zeros make one record of 118.
         EXPECT_EQ(in.Out("data/TBASES.DAT"), Join({Bytes(7, 'g'), Bytes(111, 0)}));
         // The history comes out in reverse, the last whole record first, and the 20 bytes of 'c'
         // appear nowhere.
         EXPECT_EQ(in.Out("data/HISTORY.DAT"), Join({Bytes(45, 'b'), Bytes(45, 'a')}));
       }},
      {"HistoryMissing", [](const Install& in) { in.Drop("data/ZLOG.DAT"); }, false, 0,
       "ZLOG.DAT file NOT found.",
       [](const Install& in) { EXPECT_FALSE(in.Made("data/HISTORY.DAT")); }},
  };
  return cases;
}

// GoogleTest finds this by the namespace of Case, so the two have to stay together. Without it a
// failure would show the bytes of the struct instead of a name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The transcript without its line ends: a message the 80 columns wrapped
// reads as one.
std::string Flat(const std::string& transcript) {
  std::string out;
  for (char ch : transcript)
    if (ch != '\n' && ch != '\r') out += ch;
  return out;
}

class DamagedFile : public ::testing::TestWithParam<Case> {};

// The damage has to come after Complete, which would otherwise put the files back, and before the
// run.
TEST_P(DamagedFile, EndsAsDefined) {
  const Case& c = GetParam();
  // Each case has an installation of its own, so no damage or output carries over to the next.
  Install in;
  wmtest::Complete(in);
  c.damage(in);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(c.messages), in.root.path());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.transcript;
  if (!c.text.empty()) {
    EXPECT_NE(Flat(r.transcript).find(c.text), std::string::npos) << r.transcript;
  }
  // The history message stands for having come through to the last steps: a run that ends with 0
  // must show it, and one that stops must not. A notice about a file passed over is thus never
  // enough by itself.
  if (c.exitCode == 0)
    EXPECT_NE(r.transcript.find("Updating your history file..."), std::string::npos) << r.transcript;
  else
    EXPECT_EQ(r.transcript.find("Updating your history file..."), std::string::npos);
  // Last, since an ASSERT that fails in there leaves only that lambda and the test would go on
  // after it.
  c.files(in);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(EveryKindOfDamage, DamagedFile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
