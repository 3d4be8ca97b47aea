/*
 * Runs the listing conversion over small hand-built installations and checks the files it leaves,
 * the text and colours on the screen, and the exit code. Area and Entry build source records,
 * Expected works out the converted entry from the layouts without the converter's help, and
 * Listing and ConvertedListing join runs of both. A test puts its sources in place with Areas and
 * Put, calls Run, then reads the target tree and the console model. The cases cover where a
 * listing lies, conversion in place, missing or refused listings, damaged length bytes and files
 * that end inside a record.
 */
#include "convert/files/file_listings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "platform/run/workers.h"
#include "support/fresh_notices.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

constexpr std::size_t kAreaSize = 237;
constexpr std::size_t kEntrySize = 146;

// An UPLOADS.DAT record: listing name Str[12] at 41, area directory at 54,
// flag set at 163 (member 2: the listing lies in the area directory).
Bytes Area(const std::string& listing, const std::string& dir = "", bool inAreaDir = false) {
  Bytes rec(kAreaSize, 0);
  wmtest::SetStr(rec, 0, "Area " + listing);
  wmtest::SetStr(rec, 41, listing);
  wmtest::SetStr(rec, 54, dir);
  // 0x04 is bit 2, the member that puts the listing in the area directory. The other value sets
  // bit 0 instead of clearing the byte, so a converter that tested for "not zero" would fail.
  rec[163] = inAreaDir ? 0x04 : 0x01;
  return rec;
}

// A source entry with every byte set, garbage after each string included.
Bytes Entry(int i) {
  Bytes e(kEntrySize);
  // The fill depends on both the entry and the offset, so a field copied from the wrong place or
  // from a neighbouring entry shows up.
  for (std::size_t k = 0; k < kEntrySize; ++k) e[k] = std::uint8_t(0x80 + i * 13 + k);
  wmtest::SetStr(e, 0, "FILE" + std::to_string(i) + ".ZIP");
  wmtest::SetStr(e, 13, "Description of file number " + std::to_string(i));
  wmtest::SetU16(e, 74, std::uint16_t(0x1234 + i));
  wmtest::SetU16(e, 76, std::uint16_t(0xBEEF - i));
  // Byte 78 is not carried over. A value other than zero here proves that the target's zero was
  // written on purpose.
  e[78] = 0xAB;
  wmtest::SetU16(e, 79, 0x0102);
  wmtest::SetU16(e, 81, 0xFFFE);
  wmtest::SetStr(e, 83, "Uploader " + std::to_string(i));
  wmtest::SetStr(e, 120, "PW" + std::to_string(i));
  wmtest::SetU16(e, 129, std::uint16_t(i));
  wmtest::SetU32(e, 131, 0xDEADBEEFu + i);
  e[135] = 0xA5;
  return e;
}

// The expected target entry, from the offsets of both layouts: strings
// with their length (cut to capacity) and characters, zero after them; the
// numbers and the flag set as raw bytes; 78 and 136-145 zero.
Bytes Expected(const Bytes& src) {
  Bytes t(kEntrySize, 0);
  // The length is cut before any character is copied, so a damaged length byte cannot pull the
  // next field into this one: 200 at offset 83 counts as 36.
  auto str = [&](std::size_t off, std::size_t cap) {
    std::size_t len = std::min<std::size_t>(src[off], cap);
    t[off] = std::uint8_t(len);
    for (std::size_t k = 1; k <= len; ++k) t[off + k] = src[off + k];
  };
  auto raw = [&](std::size_t off, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) t[off + k] = src[off + k];
  };
  str(0, 12);
  str(13, 60);
  // Four bytes take in both 16-bit numbers at 74 and 76 and stop just before byte 78, which stays
  // zero.
  raw(74, 4);
  raw(79, 4);
  str(83, 36);
  str(120, 8);
  // Seven bytes cover the 16-bit number at 129, the 32-bit one at 131 and the flag byte at 135.
  // From 136 on the target stays zero.
  raw(129, 7);
  return t;
}

Bytes Join(const std::vector<Bytes>& recs) {
  Bytes out;
  for (const Bytes& r : recs) out.insert(out.end(), r.begin(), r.end());
  return out;
}

Bytes Listing(int first, int count) {
  std::vector<Bytes> recs;
  for (int i = first; i < first + count; ++i) recs.push_back(Entry(i));
  return Join(recs);
}

// Takes the same arguments as Listing, so equal arguments give a source and the target expected
// from it.
Bytes ConvertedListing(int first, int count) {
  std::vector<Bytes> recs;
  for (int i = first; i < first + count; ++i) recs.push_back(Expected(Entry(i)));
  return Join(recs);
}

class FileListingsTest : public ::testing::Test {
 protected:

  std::string Host(const std::string& rel) { return root_ / rel; }
  void Put(const std::string& rel, const Bytes& bytes) {
    wmtest::WriteFile(Host(rel), bytes);
    wm::dos::ForgetCache();
  }
  void Areas(const std::vector<Bytes>& areas) { Put("src/UPLOADS.DAT", Join(areas)); }

  // Runs the pass; the exit code of a runtime error, or -1 when it returns.
  int Run() { return wmtest::RunStep(wm::ConvertFileListings); }

  const wm::Screen& Screen() { return wm::con::ScreenModel(); }
  std::string Row(int row) { return Screen().RowText(row); }
  // The first `length` characters from the start of `row` on, across the
  // rows a longer line runs over.
  std::string Wrapped(int row, std::size_t length) {
    // Row texts come without their trailing blanks, so each is padded to 80 first. Otherwise a
    // blank at the end of a row would be lost and the next row would join too early. A text of 100
    // characters reads two rows, 160 characters, and is cut back to 100.
    std::string text;
    while (text.size() < length) {
      std::string r = Row(row++);
      r.resize(80, ' ');
      text += r;
    }
    return text.substr(0, length);
  }
  // The low four bits of a text attribute are the foreground colour: 10 is light green, 11 light
  // cyan and 12 light red.
  int Colour(int col, int row) { return Screen().At(col, row).attr & 0x0F; }

  wmtest::StepEnv root_{wmtest::StepEnv::Tree::kFlat};
};

TEST_F(FileListingsTest, EveryEntryIsMappedFieldByField) {
  // Each of the four length bytes is set above its capacity in turn, two of them by just one,
  // which catches a limit that is off by one.
  Bytes damaged = Entry(7);
  damaged[0] = 0xFF;    // above Str[12]'s capacity: counts as 12 characters
  damaged[13] = 61;     // one above Str[60]
  damaged[83] = 200;
  damaged[120] = 9;
  Areas({Area("UTILS")});
  Put("src/UTILS.DIR", Join({Entry(1), Entry(2), damaged}));

  EXPECT_EQ(Run(), -1);

  Bytes out = wmtest::ReadFile(Host("tgt/UTILS.DIR"));
  ASSERT_EQ(out.size(), 3 * kEntrySize);
  EXPECT_EQ(wmtest::Slice(out, 0, kEntrySize), Expected(Entry(1)));
  EXPECT_EQ(wmtest::Slice(out, kEntrySize, kEntrySize), Expected(Entry(2)));
  Bytes last = wmtest::Slice(out, 2 * kEntrySize, kEntrySize);
  EXPECT_EQ(last, Expected(damaged));
  EXPECT_EQ(last[0], 12);
  EXPECT_EQ(last[13], 60);
  EXPECT_EQ(last[83], 36);
  EXPECT_EQ(last[120], 8);
  // The source is only read.
  EXPECT_EQ(wmtest::ReadFile(Host("src/UTILS.DIR")), Join({Entry(1), Entry(2), damaged}));
}

TEST_F(FileListingsTest, ListingsLieInTheDataDirectoriesOrTheAreaDirectory) {
  // The area directory must exist before the run, because both a listing kept there and a decoy
  // are put in it.
  wmtest::MakeDirs(Host("files/games"));
  Areas({Area("UTILS", "files\\games\\", false), Area("GAMES", "files\\games\\", true),
         Area("EMPTY")});
  Put("src/UTILS.DIR", Listing(0, 4));
  Put("files/games/GAMES.DIR", Listing(10, 5));
  Put("files/games/UTILS.DIR", Listing(20, 2));  // not this area's listing
  Put("src/EMPTY.DIR", {});

  EXPECT_EQ(Run(), -1);

  // Without the flag: data directory to data directory.
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 4));
  // The decoy has the right name but lies in the area directory, while UTILS has no flag. It must
  // be neither read nor rewritten.
  EXPECT_EQ(wmtest::ReadFile(Host("files/games/UTILS.DIR")), Listing(20, 2));
  // With the flag: the area directory's listing is converted where it lies.
  EXPECT_EQ(wmtest::ReadFile(Host("files/games/GAMES.DIR")), ConvertedListing(10, 5));
  // A listing converted where it lies leaves no second copy in the target's data directory.
  EXPECT_FALSE(wmtest::Exists(Host("tgt/GAMES.DIR")));
  // An empty listing gives an empty listing.
  ASSERT_TRUE(wmtest::Exists(Host("tgt/EMPTY.DIR")));
  EXPECT_TRUE(wmtest::ReadFile(Host("tgt/EMPTY.DIR")).empty());
  // Nothing but the listings is left behind.
  EXPECT_EQ(wmtest::ListDir(Host("files/games")),
            (std::vector<std::string>{"GAMES.DIR", "UTILS.DIR"}));
  // The exact directory contents are compared, so a temporary file left over from the conversion
  // would fail here.
  EXPECT_EQ(wmtest::ListDir(Host("tgt")), (std::vector<std::string>{"EMPTY.DIR", "UTILS.DIR"}));
}

TEST_F(FileListingsTest, OneDataDirectoryForBothConvertsEachListingInPlace) {
  // Source and target now name the same file, so emptying the target before the source is read
  // would lose the entries.
  root_.dirs.targetData = root_.dirs.sourceData;
  Areas({Area("UTILS"), Area("TEXTS")});
  Put("src/UTILS.DIR", Listing(0, 300));
  Put("src/TEXTS.DIR", Listing(400, 1));

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(wmtest::ReadFile(Host("src/UTILS.DIR")), ConvertedListing(0, 300));
  EXPECT_EQ(wmtest::ReadFile(Host("src/TEXTS.DIR")), ConvertedListing(400, 1));
  EXPECT_EQ(wmtest::ListDir(Host("src")),
            (std::vector<std::string>{"TEXTS.DIR", "UPLOADS.DAT", "UTILS.DIR"}));
}

TEST_F(FileListingsTest, TargetListingIsCreatedAnew) {
  Areas({Area("UTILS")});
  Put("src/UTILS.DIR", Listing(0, 1));
  // The old target is longer than the new one, nine entries against one, so old entries left
  // behind the new one would show in the comparison.
  Put("tgt/UTILS.DIR", Listing(50, 9));

  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 1));
}

TEST_F(FileListingsTest, EmptyUploadsShowsDoneAtOnce) {
  // The file exists but holds no records. That is a normal end of the pass, unlike the missing
  // file in the next test.
  Areas({});
  Put("tgt/UTILS.DIR", Listing(0, 2));

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Row(1), "Converting ... Done.");
  EXPECT_EQ(Colour(1, 1), 10);
  // "Converting ... " takes 15 columns, so column 16 is the first character of what follows it and
  // has a colour of its own.
  EXPECT_EQ(Colour(16, 1), 11);
  EXPECT_EQ(Screen().CursorRow(), 2);
  EXPECT_EQ(Screen().CursorCol(), 1);
  // No area names this listing, so the old target file is left alone.
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), Listing(0, 2));
}

TEST_F(FileListingsTest, MissingUploadsIsReportedAndThePassEnds) {
  // No UPLOADS.DAT was put in place. The pass says so and returns normally, so the exit code is -1
  // and not a runtime error.
  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Row(1), "Converting ... src\\UPLOADS.DAT not found, no file areas converted.");
  EXPECT_EQ(Colour(1, 1), 10);
  EXPECT_EQ(Colour(16, 1), 12);
  EXPECT_EQ(Screen().CursorRow(), 2);
  EXPECT_EQ(Screen().CursorCol(), 1);
  EXPECT_EQ(wmtest::ListDir(Host("tgt")), std::vector<std::string>{});
}

// One way for the first area's listing to be missing, with the notice and the file expected from
// it. A second, good area follows in each case to show that the pass goes on.
struct MissingCase {
  const char* what;
  const char* areaDir;  // "" for the data directory
  const char* notice;
  const char* created;  // where the empty listing is made, or ""
  // Defaults to "" so that cases whose directory exists can leave it out. When it is set, a notice
  // about the directory is expected before the one about the listing.
  const char* hostDir = "";  // the area directory that is not there, below the tree
};

class MissingListingTest : public FileListingsTest,
                           public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingListingTest, IsReportedAndTheNextAreaConverted) {
  const MissingCase& c = GetParam();
  // Sets the scene for all cases: files/empty is a directory, files/afile is a plain file, and
  // files/gone is left unmade.
  wmtest::MakeDirs(Host("files/empty"));
  wmtest::WriteFile(Host("files/afile"), {1});
  // The flag is set just when the case names an area directory. With "" the listing is looked for
  // in the data directory.
  Areas({Area("NOFILE", c.areaDir, *c.areaDir != 0), Area("UTILS")});
  Put("src/UTILS.DIR", Listing(0, 3));

  EXPECT_EQ(Run(), -1);

  // The notice goes to the row below, so the name of the missing listing stays here and
  // "Converting ... " starts again further down.
  EXPECT_EQ(Row(1), "Converting ... NOFILE.DIR");
  int row = 2;
  if (*c.hostDir) {
    // The area's directory is not there: said first, on the rows below.
    const std::string dirNotice = "File area 1 (Area NOFILE): its directory " +
                                  std::string(c.areaDir) + " is not there (" + Host(c.hostDir) +
                                  ").";
    EXPECT_EQ(Wrapped(row, dirNotice.size()), dirNotice);
    EXPECT_EQ(Colour(1, row), 12);
    // Rounds up to whole rows of 80: 80 characters take (80 + 79) / 80 = 1 row, 81 take 2.
    row += int(dirNotice.size() + 79) / 80;
  }
  EXPECT_EQ(Row(row), c.notice);
  EXPECT_EQ(Colour(1, row), 12);
  EXPECT_EQ(Row(row + 1), "Converting ... Done.");
  EXPECT_EQ(Colour(1, row + 1), 10);
  EXPECT_EQ(Colour(16, row + 1), 11);
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 3));
  if (*c.created) {
    // The file must be there and be empty. Reading alone might not tell an empty listing from a
    // missing one.
    ASSERT_TRUE(wmtest::Exists(Host(c.created)));
    EXPECT_TRUE(wmtest::ReadFile(Host(c.created)).empty());
  } else {
    // A skipped area leaves nothing behind: no listing in the target, and the missing directory is
    // not created either.
    EXPECT_EQ(wmtest::ListDir(Host("tgt")), std::vector<std::string>{"UTILS.DIR"});
    EXPECT_FALSE(wmtest::Exists(Host("files/gone")));
  }
}

// An empty listing is made where its directory exists. Where the directory is missing or is a
// plain file, there is no place to put one, so the area is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingListingTest,
    ::testing::Values(
        MissingCase{"data directory", "", "src\\NOFILE.DIR not found, empty listing created.",
                    "tgt/NOFILE.DIR"},
        MissingCase{"existing area directory", "files\\empty\\",
                    "files\\empty\\NOFILE.DIR not found, empty listing created.",
                    "files/empty/NOFILE.DIR"},
        MissingCase{"missing area directory", "files\\gone\\",
                    "files\\gone\\NOFILE.DIR not found, area skipped.", "", "files/gone/"},
        MissingCase{"area directory that is a file", "files\\afile\\",
                    "files\\afile\\NOFILE.DIR not found, area skipped.", "", "files/afile/"}));

// An area whose own directory is not there is said below its name, with
// the host path the directory resolved to, whether or not its listing is
// kept there; the listing in the data directory is converted all the same.
// The same with workers.
TEST_F(FileListingsTest, AnAreaWhoseOwnDirectoryIsNotThereIsSaid) {
  // A null host means that the path has no place on this machine at all. "" is used in the cases
  // where no notice is expected.
  const struct {
    const char* what;
    const char* dir;
    const char* host;  // as the notice gives it, below the tree ("": none)
    bool said;
  } cases[] = {
      {"there", "files\\here\\", "", false},
      {"there, spelt in another case", "FILES\\HERE", "", false},
      {"missing", "files\\gone\\", "files/gone/", true},
      {"missing, without a closing backslash", "files\\gone", "files/gone", true},
      {"below a missing directory", "files\\gone\\deeper\\", "files/gone/deeper/", true},
      {"a file", "files\\afile\\", "files/afile/", true},
      {"on a drive not mapped", "Q:\\FILES\\", nullptr, true},
  };
  wmtest::MakeDirs(Host("files/here"));
  wmtest::WriteFile(Host("files/afile"), {1});
  // The area that is checked comes second, so the notice must give its number as 2 and its own
  // name, not those of the first.
  Put("src/FIRST.DIR", Listing(0, 1));
  Put("src/UTILS.DIR", Listing(1, 2));
  for (int workers : {1, 4}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      // Each case as a run of its own.
      wm::ResetConsole();
      // The checks on note::All() count the notices of this one case, so none may carry over from
      // the case before.
      const wmtest::FreshNotices fresh;
      wm::fs::ForgetReads();
      root_.UseWorkers(workers);
      Areas({Area("FIRST"), Area("UTILS", c.dir, false)});
      EXPECT_EQ(Run(), -1);
      // Back to one worker at once, so the next case starts from the same state.
      root_.UseWorkers(1);

      // The flag is off, so the listing comes from the data directory and is converted whatever
      // becomes of the area's own directory.
      EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(1, 2));
      if (!c.said) {
        EXPECT_EQ(Row(1), "Converting ... Done.");
        EXPECT_TRUE(wm::note::All().empty());
        continue;
      }
      EXPECT_EQ(Row(1), "Converting ... UTILS.DIR");
      // For the drive that is not mapped, the text says "no place on this machine" while the
      // notice's host path is expected to be empty.
      const std::string host = c.host ? Host(c.host) : std::string();
      const std::string notice = "File area 2 (Area UTILS): its directory " + std::string(c.dir) +
                                 " is not there (" +
                                 (c.host ? host : std::string("no place on this machine")) + ").";
      EXPECT_EQ(Wrapped(2, notice.size()), notice);
      EXPECT_EQ(Colour(1, 2), 12);
      // The notice starts on row 2, so one of 81 to 160 characters fills rows 2 and 3 and puts the
      // closing line on row 4.
      const int after = 2 + int(notice.size() + 79) / 80;
      EXPECT_EQ(Row(after), "Converting ... Done.");
      EXPECT_EQ(Colour(1, after), 10);
      ASSERT_EQ(wm::note::All().size(), 1u);
      const wm::note::Notice& n = wm::note::All()[0];
      EXPECT_EQ(n.kind, wm::note::Kind::kWarning);
      EXPECT_EQ(n.text, notice);
      EXPECT_EQ(n.dosPath, c.dir);
      EXPECT_EQ(n.hostPath, host);
      EXPECT_EQ(wm::note::Line(n), notice) << "the host path is named once";
    }
  }
}

// Listing names that could lead out of the directory they are looked up in, or be cut short on the
// way to the system.
class PathNameTest : public FileListingsTest,
                     public ::testing::WithParamInterface<std::string> {};

TEST_P(PathNameTest, IsSkippedWithNothingOpened) {
  const std::string name = GetParam();
  Areas({Area(name), Area("UTILS")});
  Put("src/UTILS.DIR", Listing(0, 1));

  EXPECT_EQ(Run(), -1);

  const std::string notice = " is not a plain file name, area skipped.";
  const std::string row = Row(2);
  // This must be fatal: with a shorter row, the unsigned subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(row.size(), notice.size());
  EXPECT_EQ(row.substr(row.size() - notice.size()), notice);
  // A name with a NUL in it may not show as written, so for that one just the end of the row is
  // checked.
  if (name.find('\0') == std::string::npos) {
    EXPECT_EQ(Row(1), "Converting ... " + name + ".DIR");
    EXPECT_EQ(row, name + notice);
  }
  EXPECT_EQ(Colour(1, 2), 12);
  EXPECT_EQ(Row(3), "Converting ... Done.");
  // No empty listing is made for a refused name, unlike for a plain name whose file is missing.
  EXPECT_EQ(wmtest::ListDir(Host("tgt")), std::vector<std::string>{"UTILS.DIR"});
  EXPECT_EQ(wmtest::ListDir(Host("src")), (std::vector<std::string>{"UPLOADS.DAT", "UTILS.DIR"}));
}

// The explicit length of 3 keeps the NUL inside the string. A plain literal would end there and
// give just "A".
INSTANTIATE_TEST_SUITE_P(Names, PathNameTest,
                         ::testing::Values("..\\SECRET", "A/B", "C:X", std::string("A\0B", 3)));

TEST_F(FileListingsTest, ListingThatIsADanglingLinkCountsAsMissing) {
  // The name is there, the file is not: the open's own answer decides.
  Areas({Area("GONE"), Area("UTILS")});
  // The link's target does not exist, so the name appears in the directory but opening it fails.
  ASSERT_EQ(symlink("nowhere.dir", Host("src/GONE.DIR").c_str()), 0);
  Put("src/UTILS.DIR", Listing(0, 1));
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(2), "src\\GONE.DIR not found, empty listing created.");
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/GONE.DIR")), Bytes{});
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 1));
}

TEST_F(FileListingsTest, DamagedLengthsHoldTheirFieldsCapacity) {
  // Listing name Str[12] at 41 and area directory of 108 characters at 54,
  // both with a length byte of 255: neither reaches into the next field.
  const std::string longDir = "files\\" + std::string(101, 'a') + "\\";
  // 6 + 101 + 1 characters fill the field exactly, from 55 to 162, with the flag byte right behind
  // it at 163.
  ASSERT_EQ(longDir.size(), 108u);
  Bytes area = Area("LONGLISTNAME", longDir, true);
  // LONGLISTNAME has 12 characters, so a length of 255 cut to 12 gives the right name again. One
  // character more would take in the byte after the field, and the listing would not be found.
  area[41] = 0xFF;
  area[54] = 0xFF;
  Areas({area});
  const std::string hostDir = "files/" + std::string(101, 'a');
  wmtest::MakeDirs(Host(hostDir));
  Put(hostDir + "/LONGLISTNAME.DIR", Listing(0, 2));

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Row(1), "Converting ... Done.");  // no notice: the listing was found
  EXPECT_EQ(wmtest::ReadFile(Host(hostDir + "/LONGLISTNAME.DIR")), ConvertedListing(0, 2));
}

TEST_F(FileListingsTest, ShorterNameAfterLongerLeavesNoTrace) {
  // The second listing is missing, so its name stays on the row.
  Areas({Area("LONGNAME"), Area("AB")});
  Put("src/LONGNAME.DIR", Listing(0, 1));

  EXPECT_EQ(Run(), -1);

  // AB.DIR is six characters shorter than LONGNAME.DIR, so the end of the longer name must have
  // been blanked out.
  EXPECT_EQ(Row(1), "Converting ... AB.DIR");
  EXPECT_EQ(Colour(16, 1), 11);
  // The notice about the missing listing takes row 2.
  EXPECT_EQ(Row(3), "Converting ... Done.");
}

TEST_F(FileListingsTest, OtherFailuresOfTheListingOpenAreRuntimeErrors) {
  Areas({Area("UTILS"), Area("ADIR")});
  Put("src/UTILS.DIR", Listing(0, 2));
  wmtest::MakeDirs(Host("src/ADIR.DIR"));  // a directory cannot be opened as a listing

  int code = Run();
  // The exact code is left open. What matters is that it is neither of the two "not found" codes,
  // which stand for a listing that is simply missing.
  EXPECT_NE(code, -1);
  EXPECT_NE(code, wm::rte::kFileNotFound);
  EXPECT_NE(code, wm::rte::kPathNotFound);
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 2));
  // An open that fails in this way must not be answered with an empty listing.
  EXPECT_FALSE(wmtest::Exists(Host("tgt/ADIR.DIR")));
}

TEST_F(FileListingsTest, TrailingPartialEntryIsRuntimeError100AfterTheWholeEntries) {
  Bytes partial = Listing(0, 3);
  // 438 bytes become 398: two whole entries and 106 bytes of a third.
  partial.resize(partial.size() - 40);
  Areas({Area("UTILS"), Area("NEXT")});
  Put("src/UTILS.DIR", partial);
  Put("src/NEXT.DIR", Listing(5, 1));

  EXPECT_EQ(Run(), wm::rte::kShortRead);
  // The whole entries before the break are converted and kept, and the partial one is not written.
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 2));
  // The runtime error ends the pass, so the area after it is not reached.
  EXPECT_FALSE(wmtest::Exists(Host("tgt/NEXT.DIR")));
}

TEST_F(FileListingsTest, TrailingPartialEntryOfAListingInPlaceLeavesItIntact) {
  wmtest::MakeDirs(Host("files"));
  Bytes partial = Listing(0, 3);
  partial.resize(partial.size() - 40);
  Areas({Area("UTILS", "files\\", true)});
  Put("files/UTILS.DIR", partial);

  EXPECT_EQ(Run(), wm::rte::kShortRead);
  // In place, the two whole entries are not kept as they are for a separate target: the original
  // would lose its unread rest, so it must stay byte for byte as it was.
  EXPECT_EQ(wmtest::ReadFile(Host("files/UTILS.DIR")), partial);
  EXPECT_EQ(wmtest::ListDir(Host("files")), std::vector<std::string>{"UTILS.DIR"});
}

TEST_F(FileListingsTest, TrailingPartialAreaIsRuntimeError100) {
  Bytes areas = Join({Area("UTILS"), Area("MORE")});
  // One whole record and 236 bytes of the second.
  areas.resize(areas.size() - 1);
  Put("src/UPLOADS.DAT", areas);
  Put("src/UTILS.DIR", Listing(0, 1));
  Put("src/MORE.DIR", Listing(0, 1));

  EXPECT_EQ(Run(), wm::rte::kShortRead);
  // Areas are read and converted in turn, so the first one is finished before the short second
  // record is met.
  EXPECT_EQ(wmtest::ReadFile(Host("tgt/UTILS.DIR")), ConvertedListing(0, 1));
  EXPECT_FALSE(wmtest::Exists(Host("tgt/MORE.DIR")));
}

}  // namespace
