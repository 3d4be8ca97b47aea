// The message pass's guards and notices: areas whose files are other files
// of the conversion, a missing index, shared FileBases, a .BRD that holds
// less than it should, the rehearsal, the tallies and data bytes on the
// screen.
#include "convert/messages/area_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "common/directories.h"
#include "convert/messages/message_base_pass.h"
#include "convert/tallies.h"
#include "message_files.h"
#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "platform/console/transcript_face.h"
#include "platform/run/workers.h"
#include "support/fresh_notices.h"
#include "support/file_systems.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using msgfix::AreaRec;
using msgfix::Brd;
using msgfix::IndexRec;
using msgfix::Join;
using msgfix::Records;
using wm::note::Kind;
namespace tally = wm::tally;
using wmtest::Bytes;
using wmtest::StepEnv;

// Each test puts .BRD and .MIX files and an area list into the tree, runs the pass with Run, and
// then reads the screen, the notices, the tallies and the written files. The rehearsal setting
// lies outside the fixture, so TearDown switches it off even when a test is left early; otherwise
// the next test would run as a rehearsal and write nothing.
class AreaMessagesTest : public ::testing::Test {
 protected:
  void TearDown() override { wmtest::UseRehearsal(false); }

  // MBASES.DAT in the target data directory.
  void Areas(const std::vector<Bytes>& areas) { env_.Put("tgt/data/MBASES.DAT", Join(areas)); }
  // A .BRD of one message per text and a .MIX of one record per message.
  void Base(const std::string& fileBase, const std::vector<std::string>& texts) {
    Brd brd;
    std::vector<Bytes> index;
    for (const std::string& t : texts) {
      // The size is read before the new record is added, so the index records are numbered from 1
      // in message order.
      brd.Add(t);
      index.push_back(IndexRec(std::uint16_t(index.size() + 1), 7, 9));
    }
    env_.Put("src/msgs/" + fileBase + ".BRD", brd.bytes);
    env_.Put("src/msgs/" + fileBase + ".MIX", Join(index));
  }
  int Run() { return wmtest::RunStep(wm::ConvertMessageBases); }

  std::string Row(int row) { return wmtest::ScreenRow(row); }
  // The low four bits of the attribute are the foreground colour; the mask drops the background.
  int Fg(int col, int row) { return wmtest::ScreenAttr(col, row) & 0x0F; }
  // Reads the tallies of the latest step only, so it must be called after a run and before the
  // next one.
  std::int64_t Count(std::size_t t) { return wm::note::Steps().back().tallies[t]; }
  // Collects the notices of one kind in the order they are held. It looks through all of them, not
  // only those of the latest run, so a second run in one test needs FreshNotices to be counted
  // alone.
  std::vector<wm::note::Notice> Of(Kind k) {
    std::vector<wm::note::Notice> out;
    for (const wm::note::Notice& n : wm::note::All())
      if (n.kind == k) out.push_back(n);
    return out;
  }

  StepEnv env_;
};

// ---- a .HDR or .DAT that is another file of the conversion ---------------------

struct Collision {
  const char* name;
  const char* msgDir;     // the target's messages directory
  const char* fileBase;
  const char* guarded;    // the file the area must leave alone (relative to the tree)
  // Runs after the plain files of the case are in place. Left empty when the case needs no links,
  // so it is tested before the call.
  std::function<void(const StepEnv&)> setUp = {};
};

// In each row msgDir and fileBase together lead to the guarded file, by its plain name, another
// case, a path with "..", or a link. The guard therefore has to compare the files that names lead
// to, not the text of the names. NODE1.DAT does not exist at all, so its row needs a guard that
// goes by the name.
const Collision kCollisions[] = {
    {"configuration in the target configuration directory", "tgt\\", "CORVANTA",
     "tgt/CORVANTA.DAT"},
    {"modem file in the source data directory", "src\\data\\", "MODEM", "src/data/MODEM.DAT"},
    {"status file in the source configuration directory", "src\\", "status", "src/STATUS.DAT"},
    {"string table in the target data directory", "tgt\\data\\", "STRING",
     "tgt/data/STRING.DAT"},
    {"area list in the target data directory", "tgt\\data\\", "MBASES", "tgt/data/MBASES.DAT"},
    {"users, spelt in lower case on disk", "tgt\\data\\", "USERS", "tgt/data/users.dat"},
    {"the data directory by another spelling", "TGT\\MSGS\\..\\Data\\", "Users",
     "tgt/data/users.dat"},
    {"the data directory through a link", "tgt\\link\\", "STRING", "tgt/data/STRING.DAT",
     [](const StepEnv& e) { ASSERT_EQ(::symlink("data", e.Host("tgt/link").c_str()), 0); }},
    {"a file of a later step not written yet", "tgt\\data\\", "NODE1", "tgt/data/NODE1.DAT"},
    {"a hard link to a source file", "tgt\\msgs\\", "LINKED", "src/data/MODEM.DAT",
     [](const StepEnv& e) {
       // Both names belong to one file on disk, so writing LINKED.DAT would change MODEM.DAT
       // although no part of the path gives that away.
       ASSERT_EQ(::link(e.Host("src/data/MODEM.DAT").c_str(), e.Host("tgt/msgs/LINKED.DAT").c_str()),
                 0);
     }},
    {"another area's .BRD through a link", "tgt\\msgs\\", "LINKED", "src/msgs/GOOD.BRD",
     [](const StepEnv& e) {
       // Here the .HDR is the one that leads elsewhere, so checking only the .DAT would not be
       // enough. Writing through it would destroy the messages of the good area, which is
       // converted after this one.
       ASSERT_EQ(::symlink(e.Host("src/msgs/GOOD.BRD").c_str(), e.Host("tgt/msgs/LINKED.HDR").c_str()),
                 0);
     }},
};

TEST_F(AreaMessagesTest, AreaWhoseFilesAreOtherFilesOfTheConversionIsSkipped) {
  for (const Collision& c : kCollisions) {
    SCOPED_TRACE(c.name);
    // A tree of its own for each case, used in place of env_. The row numbers and the counts of
    // notices below start afresh in each turn and rely on this.
    StepEnv env;
    env.dirs.targetMsg = c.msgDir;
    const Bytes modem = wmtest::Pattern(229, 1);
    env.Put("src/STATUS.DAT", wmtest::Pattern(5666, 2));
    env.Put("src/data/MODEM.DAT", modem);
    env.Put("tgt/CORVANTA.DAT", wmtest::Pattern(6387, 3));
    env.Put("tgt/data/STRING.DAT", wmtest::Pattern(3809, 4));
    env.Put("tgt/data/users.dat", wmtest::Pattern(1000, 5));
    // The clashing area gets a valid .BRD and .MIX too, so nothing but the guard can be the reason
    // for skipping it.
    for (const std::string& base : {std::string(c.fileBase), std::string("GOOD")}) {
      Brd brd;
      brd.Add("Hello\r");
      env.Put("src/msgs/" + base + ".BRD", brd.bytes);
      env.Put("src/msgs/" + base + ".MIX", IndexRec(1));
    }
    env.Put("tgt/data/MBASES.DAT",
            Join({AreaRec("Clash", c.fileBase), AreaRec("Good", "GOOD")}));
    // The links come last because a hard link can only be made to a file that exists. They are
    // made by direct system calls, so what the path lookup remembers is dropped before the run.
    if (c.setUp) c.setUp(env);
    wm::dos::ForgetCache();
    // Taken after the links are made, so that they count as part of the state before the run.
    // Where the guarded file does not exist, the check afterwards is that it still does not.
    const bool existed = env.Has(c.guarded);
    const Bytes before = existed ? env.Get(c.guarded) : Bytes{};
    const std::vector<std::string> msgsBefore = wmtest::ListDir(env.Host("tgt/msgs"));

    EXPECT_EQ(wmtest::RunStep(wm::ConvertMessageBases), -1);

    const std::string notice =
        std::string(c.fileBase) + " would overwrite another file of the conversion. Skipping.";
    EXPECT_EQ(Row(2), notice);
    EXPECT_EQ(Fg(1, 2), 12);
    // The first and the last character are checked, so the colour has to hold over the whole
    // notice.
    EXPECT_EQ(Fg(int(notice.size()), 2), 12);
    EXPECT_EQ(Row(3), "");
    EXPECT_EQ(Row(4), "Good Done.");  // the pass goes on
    EXPECT_EQ(env.Has(c.guarded), existed);
    if (existed) {
      EXPECT_EQ(env.Get(c.guarded), before);
    }
    EXPECT_EQ(env.Get("src/data/MODEM.DAT"), modem);
    // Only the good area's files are new in the message directory.
    std::vector<std::string> msgsAfter = wmtest::ListDir(env.Host("tgt/msgs"));
    std::vector<std::string> expected = msgsBefore;
    // In the other cases the good area is written to the directory under test instead, and
    // tgt/msgs has to stay as it was. The list is sorted again because the new names are added at
    // its end, while a LINKED file may already be in it.
    if (std::string(c.msgDir) == "tgt\\msgs\\") {
      expected.push_back("GOOD.DAT");
      expected.push_back("GOOD.HDR");
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(msgsAfter, expected);
    std::vector<wm::note::Notice> skipped = Of(Kind::kSkipped);
    // Stops this test here when the list is empty, since the next line reads its first element.
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].text, notice);
    EXPECT_EQ(Count(tally::kAreasSkipped), 1);
    EXPECT_EQ(Count(tally::kAreasConverted), 1);
  }
}

TEST_F(AreaMessagesTest, AreasOfTheirOwnInTheDataDirectoryAreConverted) {
  // The messages directory the data directory is a common layout: only the
  // names the other steps use are guarded.
  env_.dirs.targetMsg = env_.dirs.targetData;
  env_.Put("tgt/data/STRING.DAT", Bytes(10, 1));
  Base("GENERAL", {"Hi\r"});
  // STRINGS differs from the guarded STRING by one letter, so a guard that compared only the
  // beginning of names would skip this area wrongly.
  Base("STRINGS", {"Yo\r"});
  Areas({AreaRec("General", "GENERAL"), AreaRec("Strings", "STRINGS")});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(2), "General Done.");
  EXPECT_EQ(Row(4), "Strings Done.");
  // A .DAT holds each line as a length byte and then the text with its carriage return, so "Yo\r"
  // is stored as 3 and three bytes.
  EXPECT_EQ(env_.Get("tgt/data/STRINGS.DAT"), (Bytes{3, 'Y', 'o', 13}));
  EXPECT_EQ(env_.Get("tgt/data/STRING.DAT"), Bytes(10, 1));
  EXPECT_TRUE(Of(Kind::kSkipped).empty());
}

TEST_F(AreaMessagesTest, SharedFileBaseIsConvertedAndToldOf) {
  Base("SAME", {"One\r"});
  // The last name starts with a colour code, which must be absent from both the screen row and the
  // warning. Its FileBase differs from the first only in case, and the area between them must not
  // be named.
  Areas({AreaRec("First", "SAME"), AreaRec("Other", "OTHER2"), AreaRec("\x03" "1Second", "same")});
  env_.Put("src/msgs/OTHER2.BRD", {});
  // No messages and no index records agree with each other, so this area is converted without any
  // notice about lost messages.
  env_.Put("src/msgs/OTHER2.MIX", {});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Row(6), "Second Done.");
  EXPECT_EQ(env_.Get("tgt/msgs/SAME.DAT"), (Bytes{4, 'O', 'n', 'e', 13}));
  std::vector<wm::note::Notice> w = Of(Kind::kWarning);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].text.find("\"First\""), std::string::npos) << w[0].text;
  EXPECT_NE(w[0].text.find("\"Second\""), std::string::npos) << w[0].text;
  EXPECT_EQ(w[0].text.find("Other"), std::string::npos) << w[0].text;
  // The path is spelt as the later area spells it, since that is the area whose messages remain.
  EXPECT_EQ(w[0].dosPath, "tgt\\msgs\\same.HDR");
  EXPECT_EQ(Count(tally::kAreasConverted), 3);
}

// Each later area sharing an earlier one's FileBase in any case is told of
// by the first area's name, however far apart the two are in MBASES.DAT;
// the areas after it are still taken in their order, with one worker and
// with four, and in a rehearsal.
struct SharedCase {
  const char* name;
  int areas;                           // "Area N" with FileBase "A<N>", N from 1
  std::vector<std::pair<std::string, std::string>> more;  // then these (name, FileBase)
  std::vector<std::string> warnings;
};

// In the first case the warning for "Third" names "First", not "Second", so the first user of a
// FileBase has to stay on record. In the second case "a17" matches "A17" of Area 17 across nearly
// 300 areas, and "After" in between gives no warning.
const SharedCase kShared[] = {
    {"three cases of one", 0,
     {{"First", "SAME"}, {"Second", "same"}, {"Third", "Same"}},
     {"Message areas \"First\" and \"Second\" both use same.HDR and .DAT; the messages of "
      "\"Second\" replace the others.",
      "Message areas \"First\" and \"Third\" both use Same.HDR and .DAT; the messages of "
      "\"Third\" replace the others."}},
    {"far apart among many", 300,
     {{"Late", "a17"}, {"After", "AFTER"}, {"Later", "A299"}},
     {"Message areas \"Area 17\" and \"Late\" both use a17.HDR and .DAT; the messages of "
      "\"Late\" replace the others.",
      "Message areas \"Area 299\" and \"Later\" both use A299.HDR and .DAT; the messages of "
      "\"Later\" replace the others."}},
};

TEST_F(AreaMessagesTest, EachSharedFileBaseIsToldOfByTheFirstAreasName) {
  const struct {
    const char* name;
    int workers;
    bool rehearsal;
  } modes[] = {{"one worker", 1, false}, {"four workers", 4, false}, {"rehearsal", 4, true}};
  for (const auto& mode : modes) {
    for (const SharedCase& c : kShared) {
      SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
      StepEnv env;
      // Nothing read in the previous turn may stand in for this turn's files, whose names are the
      // same.
      wm::fs::ForgetReads();
      env.UseWorkers(mode.workers);
      std::vector<Bytes> records;
      std::vector<std::string> names;
      for (int k = 1; k <= c.areas; ++k) {
        records.push_back(AreaRec("Area " + std::to_string(k), "A" + std::to_string(k)));
        names.push_back("A" + std::to_string(k));
      }
      for (const auto& [name, fileBase] : c.more) {
        records.push_back(AreaRec(name, fileBase));
        names.push_back(fileBase);
      }
      for (const std::string& n : names) {
        // All spellings of a FileBase are put under one upper-case name. On a file system that
        // tells case apart, "a17" and "A17" would otherwise become two files, and the areas would
        // share nothing in the source.
        std::string upper = n;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // Empty files are enough, as the warning depends on the names only; they also keep the 303
        // areas of the second case cheap.
        env.Put("src/msgs/" + upper + ".BRD", {});
        env.Put("src/msgs/" + upper + ".MIX", {});
      }
      env.Put("tgt/data/MBASES.DAT", Join(records));

      wmtest::UseRehearsal(mode.rehearsal);
      EXPECT_EQ(wmtest::RunStep(wm::ConvertMessageBases), -1);
      wmtest::UseRehearsal(false);

      std::vector<std::string> warned;
      for (const wm::note::Notice& n : Of(Kind::kWarning)) warned.push_back(n.text);
      // The whole lists are compared, so an additional warning or a changed order fails as well,
      // with four workers too.
      EXPECT_EQ(warned, c.warnings);
      EXPECT_EQ(Count(tally::kAreasConverted), std::int64_t(records.size()));
      EXPECT_TRUE(Of(Kind::kSkipped).empty());
    }
  }
}

// ---- a missing .MIX ---------------------------------------------------------------

TEST_F(AreaMessagesTest, MissingIndexConvertsTheMessagesWithZeroIndexValues) {
  Brd brd;
  // The second argument is the subject, expected at offset 260 of the header below. The second
  // message keeps the default one.
  brd.Add("Hi\r", "First");
  brd.Add("Bye\r");
  env_.Put("src/msgs/NOMIX.BRD", brd.bytes);
  Base("GOOD", {"x\r"});
  Areas({AreaRec("No index", "NOMIX"), AreaRec("Good", "GOOD")});

  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(Row(2), "NOMIX.MIX not found, messages converted without their index.");
  EXPECT_EQ(Fg(1, 2), 12);
  EXPECT_EQ(Fg(10, 2), 12);
  EXPECT_EQ(Row(3), "No index Done.");
  // The notice takes a row of its own, which moves the next area from row 4 to row 5.
  EXPECT_EQ(Row(5), "Good Done.");
  EXPECT_EQ(env_.Get("tgt/msgs/NOMIX.DAT"), (Bytes{3, 'H', 'i', 13, 4, 'B', 'y', 'e', 13}));
  std::vector<Bytes> hdr = Records(env_.Get("tgt/msgs/NOMIX.HDR"));
  ASSERT_EQ(hdr.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(wmtest::Slice(hdr[k], 250, 7), Bytes(7, 0));  // word 250, date, byte 256
    // This byte is set even without an index, so the header is not merely left blank where index
    // values would go. The sender's name comes from the .BRD and is kept too.
    EXPECT_EQ(hdr[k][257], 0x12);
    EXPECT_EQ(wmtest::Slice(hdr[k], 258, 2), Bytes(2, 0));
    EXPECT_EQ(wmtest::GetStr(hdr[k], 3), "Sender");
  }
  // Text positions count from 1: the first text takes 4 bytes with its length byte, so the second
  // starts at 5.
  EXPECT_EQ(wmtest::U32(hdr[1], 244), 5u);
  EXPECT_EQ(wmtest::GetStr(hdr[0], 260), "First");
  std::vector<wm::note::Notice> w = Of(Kind::kWarning);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, "NOMIX.MIX not found, messages converted without their index.");
  EXPECT_EQ(w[0].dosPath, "src\\msgs\\NOMIX.MIX");
  EXPECT_TRUE(Of(Kind::kSkipped).empty());
  EXPECT_EQ(Count(tally::kAreasConverted), 2);
}

TEST_F(AreaMessagesTest, MissingIndexShowsZeroAsTheTotal) {
  Brd brd;
  brd.Add("Hi\r");
  std::size_t second = brd.Add("Bye\r");
  // The total comes from the index, which is absent. Stopping at message 2 leaves the progress
  // line on the screen, where the 0 can be read; a finished area would show "Done." there.
  brd.SetTextPos(second, -1);  // stops the run on the second message
  env_.Put("src/msgs/NOMIX.BRD", brd.bytes);
  Areas({AreaRec("No index", "NOMIX")});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Row(3), "No index [2] of [0] msgs");
}

// ---- a .BRD that holds less than it should -----------------------------------------

struct LossCase {
  const char* name;
  std::vector<std::string> texts;  // the messages of the .BRD, each right after its header
  // A message is a 344-byte header and then its text, so 344 + 4 removes one whole message with
  // the text "Two\r", and 6 + 344 + 3 removes all of "Three\r" and leaves one byte of "Two\r".
  std::size_t cutBy;               // bytes cut off the end of the .BRD
  int index;                       // records of the .MIX
  std::vector<std::string> rows;   // below "Done.", after the FileBase
  Bytes dat;                       // what the .DAT holds
  std::size_t headers;             // records of the .HDR
  // Both stay 0 where no header is written and are not checked then. The size is that of the text
  // alone, without the length bytes of the .DAT.
  std::uint32_t lastTextPos = 0;   // the last header's TextPos and TextSize
  std::uint16_t lastTextSize = 0;
};

// Too few index records are no loss, so the second case has no row; too few messages are. A text
// cut short is kept as far as it goes: two bytes off "Two\r" leave "Tw", stored as 2, T, w, with
// TextSize 2. Its TextPos is 6, as the 5 bytes of the first text come before it. When whole
// messages are gone as well, both rows appear, the cut text first.
const LossCase kLosses[] = {
    {"whole", {"One\r", "Two\r"}, 0, 2, {}, {4, 'O', 'n', 'e', 13, 4, 'T', 'w', 'o', 13}, 2, 6, 4},
    {"more messages than index records", {"One\r", "Two\r"}, 0, 1, {},
     {4, 'O', 'n', 'e', 13, 4, 'T', 'w', 'o', 13}, 2, 6, 4},
    {"cut inside the last text", {"One\r", "Two\r"}, 2, 2,
     {".BRD ends inside the text of message 2."}, {4, 'O', 'n', 'e', 13, 2, 'T', 'w'}, 2, 6, 2},
    // The walk ends with the text it was cut in: the messages after it
    // are gone too.
    {"cut inside a text the index counts more after", {"One\r", "Two\r", "Three\r"},
     6 + 344 + 3, 3,
     {".BRD ends inside the text of message 2.", ".BRD holds 2 messages, its index 3."},
     {4, 'O', 'n', 'e', 13, 1, 'T'}, 2, 6, 1},
    {"cut between two messages", {"One\r", "Two\r"}, 344 + 4, 3,
     {".BRD holds 1 message, its index 3."}, {4, 'O', 'n', 'e', 13}, 1, 1, 4},
    {"cut to nothing", {"One\r"}, 344 + 4, 14, {".BRD holds 0 messages, its index 14."}, {}, 0},
};

// What was lost is said on rows of its own below the area's, in colour 12,
// and raised as notices about the .BRD; the bytes converted are what the
// file holds. The same with workers and in a rehearsal (which writes
// nothing).
TEST_F(AreaMessagesTest, ABrdThatHoldsLessThanItShouldIsSaid) {
  const struct {
    const char* name;
    int workers;
    bool rehearsal;
  } modes[] = {{"one worker", 1, false}, {"four workers", 4, false}, {"rehearsal", 4, true}};
  for (const auto& mode : modes) {
    for (const LossCase& c : kLosses) {
      SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
      StepEnv env;  // each case as a run of its own
      wm::fs::ForgetReads();
      env.UseWorkers(mode.workers);
      Brd brd;
      for (const std::string& t : c.texts) brd.Add(t);
      brd.bytes.resize(brd.bytes.size() - c.cutBy);
      std::vector<Bytes> index;
      for (int k = 0; k < c.index; ++k) index.push_back(IndexRec(std::uint16_t(k + 1)));
      env.Put("src/msgs/LOSSY.BRD", brd.bytes);
      env.Put("src/msgs/LOSSY.MIX", Join(index));
      // A whole area after the damaged one shows that a loss does not end the pass.
      Brd next;
      next.Add("Hi\r");
      env.Put("src/msgs/NEXT.BRD", next.bytes);
      env.Put("src/msgs/NEXT.MIX", IndexRec(1));
      env.Put("tgt/data/MBASES.DAT", Join({AreaRec("Lossy", "LOSSY"), AreaRec("Next", "NEXT")}));

      wmtest::UseRehearsal(mode.rehearsal);
      EXPECT_EQ(wmtest::RunStep(wm::ConvertMessageBases), -1);
      wmtest::UseRehearsal(false);

      EXPECT_EQ(Row(2), "Lossy Done.");
      int row = 3;
      for (const std::string& rest : c.rows) {
        EXPECT_EQ(Row(row), "LOSSY" + rest);
        EXPECT_EQ(Fg(1, row), 12);
        // "LOSSY" is 5 characters long, so this is the column of the last character of the row.
        EXPECT_EQ(Fg(int(rest.size()) + 5, row), 12);
        ++row;
      }
      EXPECT_EQ(Row(row), "");
      // The next area's name is shown in the colour it would be anyway.
      EXPECT_EQ(Row(row + 1), "Next Done.");
      // Colour 12 of the loss rows must not carry over to the next area.
      EXPECT_EQ(Fg(1, row + 1), 10);

      std::vector<wm::note::Notice> lost = Of(Kind::kLost);
      // Must hold before the loop, which uses the index of each notice to look up the row expected
      // for it.
      ASSERT_EQ(lost.size(), c.rows.size());
      for (std::size_t k = 0; k < lost.size(); ++k) {
        EXPECT_EQ(lost[k].text, "LOSSY" + c.rows[k]);
        EXPECT_EQ(lost[k].dosPath, "src\\msgs\\LOSSY.BRD");
        EXPECT_EQ(lost[k].hostPath, env.Host("src/msgs/LOSSY.BRD"));
        EXPECT_EQ(lost[k].step, wm::note::Steps().back().name);
        EXPECT_FALSE(lost[k].advice.empty());
      }
      EXPECT_EQ(wm::note::All().size(), lost.size()) << "no other notice";
      EXPECT_EQ(Count(tally::kAreasConverted), 2);
      // A rehearsal leaves no files to compare, so its checks end here.
      if (mode.rehearsal) {
        EXPECT_TRUE(wmtest::ListDir(env.Host("tgt/msgs")).empty());
        continue;
      }
      // The one added is the message of the NEXT area. A message whose text was cut still counts.
      EXPECT_EQ(Count(tally::kMessages), std::int64_t(c.headers) + 1);
      EXPECT_EQ(env.Get("tgt/msgs/LOSSY.DAT"), c.dat);
      std::vector<Bytes> hdr = Records(env.Get("tgt/msgs/LOSSY.HDR"));
      ASSERT_EQ(hdr.size(), c.headers);
      if (c.headers > 0) {
        // The last header tells the text it got: where it starts and its length.
        EXPECT_EQ(wmtest::U32(hdr.back(), 244), c.lastTextPos);
        EXPECT_EQ(wmtest::U16(hdr.back(), 248), c.lastTextSize);
        EXPECT_EQ(wmtest::GetStr(hdr.back(), 260), "Subject");
      }
      EXPECT_EQ(env.Get("tgt/msgs/NEXT.DAT"), (Bytes{3, 'H', 'i', 13}));
    }
  }
}

// ---- notices and tallies ---------------------------------------------------------------

TEST_F(AreaMessagesTest, TalliesCountAreasMessagesLinesAndBytes) {
  // The first text gives two lines of 3 bytes each, 6 in all. The second has 301 characters with
  // its carriage return, too many for one length byte, so it is stored as pieces of 255 and 46,
  // which take 256 and 47 bytes. With the 3 bytes of "c\r" that makes 5 lines and 312 bytes.
  Base("ONE", {"a\rb\r", std::string(300, 'x') + "\r"});  // 2 lines; 2 pieces
  Base("TWO", {"c\r"});
  Areas({AreaRec("One", "ONE"), AreaRec("Bad", "X\\Y"), AreaRec("Two", "TWO")});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Count(tally::kAreasConverted), 2);
  EXPECT_EQ(Count(tally::kAreasSkipped), 1);
  EXPECT_EQ(Count(tally::kMessages), 3);
  EXPECT_EQ(Count(tally::kTextLines), 5);
  const std::int64_t bytes = std::int64_t(env_.Get("tgt/msgs/ONE.DAT").size() +
                                          env_.Get("tgt/msgs/TWO.DAT").size());
  EXPECT_EQ(bytes, 6 + 256 + 47 + 3);
  EXPECT_EQ(Count(tally::kDatBytes), bytes);
  std::vector<wm::note::Notice> s = Of(Kind::kSkipped);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].text, "X\\Y is not a plain file name. Skipping.");
  // The unusable name stands in the area list, so the notice points there and not at a message
  // file.
  EXPECT_EQ(s[0].dosPath, "tgt\\data\\MBASES.DAT");
}

TEST_F(AreaMessagesTest, StopsRaiseTheirNotice) {
  {
    SCOPED_TRACE("no MBASES.DAT");
    EXPECT_EQ(Run(), 1);
    std::vector<wm::note::Notice> s = Of(Kind::kStop);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, "tgt\\data\\MBASES.DAT NOT found. Please fix.");
    EXPECT_EQ(s[0].dosPath, "tgt\\data\\MBASES.DAT");
    EXPECT_EQ(s[0].exitCode, 1);
  }
  // Both parts of the test share one fixture, so the screen has to be cleared by hand before the
  // second run.
  wm::ResetConsole();
  {
    SCOPED_TRACE("damaged header");
    // Without this the stop of the first run would still be in the list and the count below would
    // be 2.
    const wmtest::FreshNotices fresh;
    Brd brd;
    brd.Add("One\r");
    brd.SetTextPos(0, -5);
    env_.Put("src/msgs/BROKEN.BRD", brd.bytes);
    env_.Put("src/msgs/BROKEN.MIX", IndexRec(1));
    Areas({AreaRec("Broken", "BROKEN")});
    EXPECT_EQ(Run(), 1);
    std::vector<wm::note::Notice> s = Of(Kind::kStop);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, "BROKEN.BRD: message 1 has a damaged header.");
    EXPECT_EQ(s[0].dosPath, "src\\msgs\\BROKEN.BRD");
    EXPECT_FALSE(s[0].advice.empty());
  }
}

// ---- the rehearsal -----------------------------------------------------------------------

TEST_F(AreaMessagesTest, RehearsalEndsOnlyTheFailingArea) {
  Brd broken;
  broken.Add("One\r");
  std::size_t second = broken.Add("Two\r");
  broken.SetTextPos(second, -1);
  env_.Put("src/msgs/BROKEN.BRD", broken.bytes);
  env_.Put("src/msgs/BROKEN.MIX", Join({IndexRec(1), IndexRec(2)}));
  Brd cut;
  cut.Add("One\r");
  // 100 bytes are less than the 344 of a header, so after the one whole message the next header
  // read comes up short.
  cut.bytes.resize(cut.bytes.size() + 100, 0);  // a part of a header: runtime error 100
  env_.Put("src/msgs/CUT.BRD", cut.bytes);
  env_.Put("src/msgs/CUT.MIX", IndexRec(1));
  Base("GOOD", {"Hi\r"});
  Areas({AreaRec("Broken", "BROKEN"), AreaRec("Cut", "CUT"), AreaRec("Good", "GOOD")});

  wmtest::UseRehearsal(true);
  // The damaged header that ends a real run with 1 ends only its own area here, so the pass gets
  // to the last area and returns -1.
  EXPECT_EQ(Run(), -1);
  wmtest::UseRehearsal(false);

  // An area that is ended takes three rows instead of two: its own, the message and a blank one.
  // The areas therefore begin at rows 2, 5 and 8.
  EXPECT_EQ(Row(3), "BROKEN.BRD: message 2 has a damaged header.");
  EXPECT_EQ(Row(6), "Runtime error 100 at read src\\msgs\\CUT.BRD: short read");
  EXPECT_EQ(Row(8), "Good Done.");
  ASSERT_EQ(Of(Kind::kStop).size(), 1u);
  EXPECT_EQ(Of(Kind::kStop)[0].dosPath, "src\\msgs\\BROKEN.BRD");
  ASSERT_EQ(Of(Kind::kRuntimeError).size(), 1u);
  EXPECT_EQ(Of(Kind::kRuntimeError)[0].exitCode, 100);
  EXPECT_EQ(Count(tally::kAreasConverted), 1);
  // Areas ended by an error are tallied as skipped, although what is raised for them is a stop and
  // a runtime error.
  EXPECT_EQ(Count(tally::kAreasSkipped), 2);
  EXPECT_TRUE(wmtest::ListDir(env_.Host("tgt/msgs")).empty());  // nothing written
}

TEST_F(AreaMessagesTest, RehearsalWithoutTheAreaListEndsThePass) {
  wmtest::UseRehearsal(true);
  // Without the list there is no next area to go on with, so even a rehearsal stops with 1.
  EXPECT_EQ(Run(), 1);
  wmtest::UseRehearsal(false);
  EXPECT_EQ(Of(Kind::kStop).size(), 1u);
}

TEST_F(AreaMessagesTest, RehearsalListsCollisionsAndSharedFiles) {
  env_.dirs.targetMsg = env_.dirs.targetData;
  // With the messages directory set to the data directory, this area's .DAT would be the area list
  // that the pass is reading.
  Base("MBASES", {"x\r"});
  Base("SAME", {"y\r"});
  Areas({AreaRec("Clash", "MBASES"), AreaRec("A", "SAME"), AreaRec("B", "Same")});
  // Kept to show that the rehearsal reports the clash and leaves the list unchanged.
  const Bytes areas = env_.Get("tgt/data/MBASES.DAT");
  wmtest::UseRehearsal(true);
  EXPECT_EQ(Run(), -1);
  wmtest::UseRehearsal(false);
  EXPECT_EQ(Of(Kind::kSkipped).size(), 1u);
  EXPECT_EQ(Of(Kind::kWarning).size(), 1u);
  EXPECT_EQ(env_.Get("tgt/data/MBASES.DAT"), areas);
}

// ---- data bytes on the screen --------------------------------------------------------

TEST_F(AreaMessagesTest, ControlBytesOfDataAreShownAsTheirGlyphs) {
  // The literals are split because B, C, D and E are hex digits and would otherwise become part of
  // the escape before them.
  const std::string name = "A\x07" "B\x08" "C\x0A" "D\x0D" "E";
  Base("GLYPH", {"x\r"});
  const std::string badBase = "N\x0D\x0A";  // a plain name, but not a file that is there
  Areas({AreaRec(name, "GLYPH"), AreaRec("Missing", badBase)});
  std::string transcript;
  // Passes on what the screen shows as text, collected in transcript. It is a local object, so it
  // has to be taken out of the console again before the test ends.
  wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { transcript += s; });
  wm::InstallConsole(&face, nullptr);
  const int code = Run();
  // Finish comes before the transcript is compared, so that the last rows are in it too.
  face.Finish();
  wm::InstallConsole(nullptr, nullptr);

  EXPECT_EQ(code, -1);
  // The screen model keeps the raw bytes, while the transcript below shows them as glyphs in
  // UTF-8. The empty rows 3 and 5 show that the line feed and carriage return in the data did not
  // move the cursor.
  EXPECT_EQ(Row(2), name + " Done.");  // every byte in a cell of its own
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), badBase + " File NOT Found. Skipping.");
  EXPECT_EQ(Row(5), "");
  // The line breaks here come only from the rows of the screen, starting with the empty row 1; the
  // 0x0A and 0x0D of the names appear as glyphs within their row.
  EXPECT_EQ(transcript,
            "\n"
            "A\xe2\x80\xa2" "B\xe2\x97\x98" "C\xe2\x97\x99" "D\xe2\x99\xaa" "E Done.\n"
            "\n"
            "N\xe2\x99\xaa\xe2\x97\x99 File NOT Found. Skipping.\n");
}

}  // namespace
