#include "platform/files/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/console/keyboard.h"
#include "platform/run/console_hooks.h"
#include "support/fixture.h"

namespace {

using wmtest::TempDir;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
    wmtest::MakeDirs(dir / "BBS/Data");
    wmtest::WriteFile(dir / "BBS/Data/user.lst", {1, 2, 3});
  }
  void TearDown() override {
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory("");
  }
  TempDir dir;
};

TEST_F(DosPathTest, DrivesSeparatorsAndRelativePaths) {
  wm::dos::MapDrive('D', dir.path());
  struct Case {
    std::string dos;
    std::string host;
  };
  const std::string want = dir.path() + "/BBS/Data/user.lst";
  for (const Case& c : std::vector<Case>{
           {"D:\\BBS\\DATA\\USER.LST", want},
           {"d:/bbs/data/User.Lst", want},
           {"D:bbs\\\\data/\\user.lst", want},   // empty components skipped
           {"bbs\\data\\user.lst", want},          // relative to the current directory
           {"D:\\BBS\\X\\..\\DATA\\.\\USER.LST", want.substr(0, 0)},  // X does not exist
           {dir.path() + "/BBS/DATA/USER.LST", want},  // host absolute
       }) {
    wm::dos::Resolved r = wm::dos::Resolve(c.dos);
    if (c.host.empty()) {
      EXPECT_EQ(r.error, 3) << c.dos;
    } else {
      EXPECT_EQ(r.error, 0) << c.dos;
      EXPECT_TRUE(r.exists) << c.dos;
      EXPECT_EQ(r.host, c.host) << c.dos;
    }
  }
}

TEST_F(DosPathTest, CIsTheHostRootWithoutAMapping) {
  wm::dos::Resolved r = wm::dos::Resolve("C:\\tmp");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.host, "/tmp");
  EXPECT_EQ(wm::dos::Resolve("\\tmp").host, "/tmp");
  EXPECT_EQ(wm::dos::Resolve("C:").host, "/");
}

TEST_F(DosPathTest, PathNotFoundCases) {
  wm::dos::MapDrive('D', dir.path());
  for (std::string p : {std::string("E:\\FOO"), std::string("D:\\..\\x"),
                        std::string("D:\\BBS\\..\\..\\x"), std::string("D:\\BBS\\NOPE\\x.dat"),
                        std::string("D:\\BBS\\DA\0TA\\user.lst", 20)})
    EXPECT_EQ(wm::dos::Resolve(p).error, 3) << p;
  // The last component missing is not a path error.
  wm::dos::Resolved r = wm::dos::Resolve("D:\\BBS\\DATA\\NEW.DAT");
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(r.exists);
}

TEST_F(DosPathTest, ExactSpellingWinsThenFirstInByteOrder) {
  wmtest::WriteFile(dir / "BBS/Data/History.dat", {1});
  wmtest::WriteFile(dir / "BBS/Data/history.DAT", {2});
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\history.DAT").host, dir.path() + "/BBS/Data/history.DAT");
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\HISTORY.dat").host, dir.path() + "/BBS/Data/History.dat");
  // Now answered from the listing read for the second lookup: the same rules.
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\history.DAT").host, dir.path() + "/BBS/Data/history.DAT");
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\hIsToRy.dat").host, dir.path() + "/BBS/Data/History.dat");
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\history.da").exists);
}

TEST_F(DosPathTest, CreateUsesUpperCaseOrTheMatchingEntry) {
  wm::fs::File a = wm::fs::File::Create("bbs\\data\\history.dat");
  a.Close();
  wm::fs::File b = wm::fs::File::Create("BBS\\DATA\\User.Lst");
  b.Close();
  EXPECT_EQ(wmtest::ListDir(dir / "BBS/Data"),
            (std::vector<std::string>{"HISTORY.DAT", "user.lst"}));
  // The new entry is found again through the cache, in any spelling.
  EXPECT_TRUE(wm::dos::Resolve("bbs/data/History.Dat").exists);
  EXPECT_EQ(wmtest::ReadFile(dir / "BBS/Data/user.lst").size(), 0u);  // truncated, reused
}

// The names the program makes in a directory whose listing it holds join
// the names read, a few at a time: each found again in any spelling, with
// the same rules for the spellings of one name wherever they came from.
TEST_F(DosPathTest, NamesTheProgramMakesJoinTheListingRead) {
  wmtest::WriteFile(dir / "BBS/Data/Mixed.dat", {1});
  wmtest::WriteFile(dir / "BBS/Data/mixed.DAT", {2});
  wm::dos::TrustListingsForStep step;
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\nothing.dat").exists);  // the listing is read
  constexpr int kMade = 300;  // several times what is merged at once
  for (int i = 0; i < kMade; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "bbs\\data\\m%03d.dat", i);
    wm::fs::File::Create(n).Close();
    // Those made so far, and the names read, found in another spelling.
    for (int k : {0, i / 2, i}) {
      std::snprintf(n, sizeof n, "BBS/DATA/M%03d.Dat", k);
      char want[32];
      std::snprintf(want, sizeof want, "/BBS/Data/M%03d.DAT", k);
      ASSERT_EQ(wm::dos::Resolve(n).host, dir.path() + want) << i << " " << k;
    }
    ASSERT_EQ(wm::dos::Resolve("bbs\\data\\MIXED.DAT").host, dir.path() + "/BBS/Data/Mixed.dat") << i;
    ASSERT_EQ(wm::dos::Resolve("bbs\\data\\mixed.DAT").host, dir.path() + "/BBS/Data/mixed.DAT") << i;
    ASSERT_EQ(wm::dos::Resolve("bbs\\data\\USER.LST").host, dir.path() + "/BBS/Data/user.lst") << i;
  }
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\m300.dat").exists);
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\m00.dat").exists);
  // A made name and a name read that differ only in case: the exact one,
  // else the first in byte order.
  wmtest::WriteFile(dir / "BBS/Data/zeta.dat", {3});
  wm::dos::ForgetCache();
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\nothing.dat").exists);
  wm::dos::NoteCreated(dir / "BBS/Data", "ZETA.DAT");
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\zeta.dat").host, dir.path() + "/BBS/Data/zeta.dat");
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\Zeta.dat").host, dir.path() + "/BBS/Data/ZETA.DAT");
}

TEST_F(DosPathTest, ListingCacheSeesChangesMadeOutsideTheProgram) {
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\STATUS.DAT").exists);  // the listing is read
  wmtest::WriteFile(dir / "BBS/Data/status.dat", {1});
  wm::dos::Resolved r = wm::dos::Resolve("bbs\\data\\STATUS.DAT");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host, dir.path() + "/BBS/Data/status.dat");
}

// Within a step the listing is trusted without a look at the directory;
// each way the trusted time ends makes the next lookup see an outside change.
TEST_F(DosPathTest, InAStepOutsideChangesAreSeenOnceTheTrustedTimeEnds) {
  struct Case {
    const char* what;
    void (*end)(std::optional<wm::dos::TrustListingsForStep>& step);
  };
  for (const Case& c : std::vector<Case>{
           {"the step ends", [](auto& step) { step.reset(); }},
           {"a key is read",
            [](auto&) {
              wm::StringKeySource keys("x");
              wm::InstallConsole(nullptr, &keys);
              wm::InstallConsoleHooks();  // what a run does when a key is read
              wm::con::ReadKey();
              wm::ResetConsole();
            }},
           {"the run is continued after a stop", [](auto&) { wm::dos::RecheckListingsFromSignal(); }},
       }) {
    wm::dos::ForgetCache();
    std::remove((dir / "BBS/Data/status.dat").c_str());
    std::optional<wm::dos::TrustListingsForStep> step;
    step.emplace();
    EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\STATUS.DAT").exists) << c.what;  // the listing is read
    wmtest::WriteFile(dir / "BBS/Data/status.dat", {1});
    EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\STATUS.DAT").exists) << c.what;  // trusted meanwhile
    c.end(step);
    wm::dos::Resolved r = wm::dos::Resolve("bbs\\data\\STATUS.DAT");
    EXPECT_TRUE(r.exists) << c.what;
    EXPECT_EQ(r.host, dir.path() + "/BBS/Data/status.dat") << c.what;
  }
}

// The program's own creations in a step are found at once; the change time
// they bring is not taken as the listing's, so a change made outside before
// them is still seen after the step.
TEST_F(DosPathTest, CreationsInAStepKeepOutsideChangesVisibleAfterIt) {
  {
    wm::dos::TrustListingsForStep step;
    EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\STATUS.DAT").exists);  // the listing is read
    wmtest::WriteFile(dir / "BBS/Data/status.dat", {1});
    wm::fs::File f = wm::fs::File::Create("bbs\\data\\new.dat");
    f.Close();
    EXPECT_EQ(wm::dos::Resolve("bbs/data/New.Dat").host, dir.path() + "/BBS/Data/NEW.DAT");
  }
  wm::dos::Resolved r = wm::dos::Resolve("bbs\\data\\STATUS.DAT");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host, dir.path() + "/BBS/Data/status.dat");
  EXPECT_TRUE(wm::dos::Resolve("bbs\\data\\new.dat").exists);
}

// A name and its number ("A12"), built apart from the literal: gcc 12
// warns falsely of an overlap in `"A" + std::to_string(i)`.
std::string Numbered(const char* name, int i) {
  std::string s(name);
  s += std::to_string(i);
  return s;
}

// Looking into many directories keeps only a few listings; one dropped
// and needed again is read anew and answers as before, names the program
// made in it and matches in another case included. A step's end drops them.
TEST_F(DosPathTest, ListingsDroppedForOthersAreReadAnewAndStillRight) {
  wmtest::WriteFile(dir / "BBS/Data/Mixed.dat", {1});
  wmtest::WriteFile(dir / "BBS/Data/mixed.DAT", {2});
  wmtest::WriteFile(dir / "BBS/Data/lower.dat", {3});
  constexpr int kDirs = 100;
  for (int i = 0; i < kDirs; ++i) {
    const std::string d = Numbered("A", i);
    wmtest::MakeDirs(dir / d);
    wmtest::WriteFile(dir / (d + "/File" + std::to_string(i) + ".dat"), {4});
  }
  const std::string data = dir.path() + "/BBS/Data/";
  struct Case {
    const char* asked;
    std::string found;  // "" when nothing matches
  };
  const std::vector<Case> cases = {
      {"bbs\\data\\mixed.DAT", data + "mixed.DAT"},   // the exact spelling
      {"bbs\\data\\MIXED.DAT", data + "Mixed.dat"},   // else the first in byte order
      {"bbs\\data\\LOWER.DAT", data + "lower.dat"},
      {"bbs\\data\\made.dat", data + "MADE.DAT"},     // made by the program in the step
      {"bbs\\data\\Made.Dat", data + "MADE.DAT"},
      {"bbs\\data\\absent.dat", ""},
  };
  auto check = [&](const char* when) {
    for (const Case& c : cases) {
      const wm::dos::Resolved r = wm::dos::Resolve(c.asked);
      EXPECT_EQ(r.exists, !c.found.empty()) << c.asked << " " << when;
      if (!c.found.empty()) {
        EXPECT_EQ(r.host, c.found) << c.asked << " " << when;
      }
    }
  };
  wm::dos::TrustListingsForStep step;
  EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\nothing.dat").exists);  // the listing is read
  wm::fs::File::Create("bbs\\data\\made.dat").Close();
  check("while its listing is kept");
  for (int i = 0; i < kDirs; ++i) {
    const std::string asked = Numbered("a", i) + Numbered("\\FILE", i) + ".DAT";
    ASSERT_EQ(wm::dos::Resolve(asked).host, dir.path() + "/A" + std::to_string(i) + "/File" +
                                                std::to_string(i) + ".dat");
  }
  EXPECT_LT(wm::dos::KeptListings(), std::size_t(kDirs / 2));
  check("after its listing was dropped for others");
  // Made while its listing is not kept: found all the same.
  for (int i = 0; i < kDirs; ++i) wm::dos::Resolve(Numbered("a", i) + "\\none.dat");
  wm::fs::File::Create("bbs\\data\\later.dat").Close();
  EXPECT_EQ(wm::dos::Resolve("BBS\\DATA\\Later.DAT").host, data + "LATER.DAT");
  check("after more was made");
}

TEST_F(DosPathTest, AStepsEndDropsItsListings) {
  {
    wm::dos::TrustListingsForStep step;
    EXPECT_FALSE(wm::dos::Resolve("bbs\\data\\nothing.dat").exists);  // the listing is read
    EXPECT_GT(wm::dos::KeptListings(), 0u);
  }
  EXPECT_EQ(wm::dos::KeptListings(), 0u);
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\USER.LST").host, dir.path() + "/BBS/Data/user.lst");
}

TEST_F(DosPathTest, FileExistsWithWildcardsAndDirectories) {
  wmtest::MakeDirs(dir / "BBS/Data/dirent.lst");
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\USER.LST"));
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\DIRENT.LST"));  // a directory counts
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\U*.L?T"));
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\*.*"));
  EXPECT_FALSE(wm::dos::FileExists("bbs\\data\\X*"));
  EXPECT_FALSE(wm::dos::FileExists("bbs\\nodir\\*.*"));
  EXPECT_FALSE(wm::dos::FileExists("Q:\\user.lst"));
  EXPECT_TRUE(wm::dos::DirectoryExists("bbs\\data\\"));
  EXPECT_FALSE(wm::dos::DirectoryExists("bbs\\data\\user.lst"));
}

TEST(WildcardMatch, DosRules) {
  EXPECT_TRUE(wm::dos::WildcardMatch("*.*", "README"));
  EXPECT_TRUE(wm::dos::WildcardMatch("USER.*", "user"));
  EXPECT_TRUE(wm::dos::WildcardMatch("?SER.LST", "user.lst"));
  EXPECT_FALSE(wm::dos::WildcardMatch("?SER.LST", "ser.lst"));
  EXPECT_FALSE(wm::dos::WildcardMatch("*.DAT", "user.lst"));
}

TEST_F(DosPathTest, ManyFilesInOneDirectoryStayFast) {
  wmtest::MakeDirs(dir / "MSGS");
  for (int i = 0; i < 20000; ++i) {
    std::string n = dir / ("MSGS/area" + std::to_string(i) + ".brd");
    FILE* f = fopen(n.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) {
    // Found through the cached listing (neither as written nor upper case).
    wm::dos::Resolved r = wm::dos::Resolve("msgs\\Area" + std::to_string(i) + ".BRD");
    ASSERT_TRUE(r.exists);
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
}

}  // namespace

namespace {

// A FIFO where a directory or a file is looked for: every lookup answers
// without opening it (an open would wait for a writer that never comes).
TEST_F(DosPathTest, AFifoIsLookedAtWithoutBeingOpened) {
  ASSERT_EQ(mkfifo((dir / "BBS/PIPE").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "BBS/Data/BOARDS.DAT").c_str(), 0644), 0);
  wm::dos::ForgetCache();
  wm::dos::Resolved r = wm::dos::Resolve("bbs\\pipe\\x.dat");
  EXPECT_EQ(r.error, 3);
  EXPECT_EQ(r.reason, ENOTDIR);
  EXPECT_FALSE(wm::dos::DirectoryExists("bbs\\pipe"));
  EXPECT_FALSE(wm::dos::FileExists("bbs\\pipe\\*.*"));
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\boards.dat"));
  EXPECT_TRUE(wm::dos::FileExists("bbs\\data\\B*.DAT"));
  EXPECT_FALSE(wm::fs::File::TryOpen("bbs\\data\\boards.dat").has_value());
}

}  // namespace

namespace {

// Every field of a resolution, for comparing two.
std::string Fields(const wm::dos::Resolved& r) {
  return std::to_string(r.error) + "|" + std::to_string(r.reason) + "|" + r.host + "|" + r.parentHost +
         "|" + (r.exists ? "exists" : "absent");
}

// Inside a step the directory part of a path is answered from what the
// step found before; every path resolves there, asked once or again, as it
// resolves outside any step, where each lookup looks at the directories.
TEST_F(DosPathTest, InAStepEveryPathResolvesAsOutsideOne) {
  wm::dos::MapDrive('D', dir.path());
  wmtest::MakeDirs(dir / "BBS/Files/Games");
  const std::vector<std::string> paths = {
      "bbs\\data\\user.lst",          "BBS/DATA/USER.LST",          "bbs\\data\\user.lst\\",
      "bbs\\data\\",                  "bbs\\data",                  "bbs\\data\\.\\user.lst",
      "bbs\\data\\new.dat",           "D:\\BBS\\DATA\\New.Dat",     "D:bbs\\data\\user.lst",
      "D:\\",                         "D:\\BBS",                    "\\tmp",
      "bbs\\lost\\A.DIR",             "bbs\\lost\\deeper\\A.DIR",   "bbs\\lost\\",
      "bbs\\files\\lost\\A.DIR",      "bbs\\files\\games\\A.DIR",   "bbs\\data\\user.lst\\x.dat",
      "bbs\\x\\..\\data\\user.lst",   "bbs\\data\\..\\data\\x",     "E:\\x\\y.dat",
      "bbs\\\\data//user.lst",        "user.lst",                   std::string("bbs\\da\0ta\\x", 12),
  };
  std::vector<std::string> outside, outsideForCreate;
  for (const std::string& p : paths) {
    outside.push_back(Fields(wm::dos::Resolve(p)));
    outsideForCreate.push_back(Fields(wm::dos::ResolveForCreate(p)));
  }
  wm::dos::ForgetCache();
  wm::dos::TrustListingsForStep step;
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(Fields(wm::dos::Resolve(paths[i])), outside[i]) << paths[i] << " round " << round;
      EXPECT_EQ(Fields(wm::dos::ResolveForCreate(paths[i])), outsideForCreate[i]) << paths[i];
    }
}

// A directory missing in a step stays missing while the step trusts what
// it found (as its parent's listing does), and is found once that trusted
// time ends: at the next wait for the operator or the step's end.
TEST_F(DosPathTest, AMissingDirectoryMadeOutsideIsFoundOnceTheTrustedTimeEnds) {
  std::optional<wm::dos::TrustListingsForStep> step;
  step.emplace();
  EXPECT_EQ(wm::dos::Resolve("bbs\\lost\\A.DIR").error, 3);
  wmtest::MakeDirs(dir / "BBS/lost");
  EXPECT_EQ(wm::dos::Resolve("bbs\\lost\\B.DIR").error, 3);  // trusted meanwhile
  wm::dos::RecheckListings();  // what reading a key does
  wm::dos::Resolved r = wm::dos::Resolve("bbs\\lost\\A.DIR");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.parentHost, dir.path() + "/BBS/lost");
  EXPECT_EQ(wm::dos::Resolve("bbs\\later\\A.DIR").error, 3);
  wmtest::MakeDirs(dir / "BBS/Later");
  EXPECT_EQ(wm::dos::Resolve("bbs\\later\\A.DIR").error, 3);
  step.reset();  // the step's end
  r = wm::dos::Resolve("bbs\\later\\A.DIR");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.host, dir.path() + "/BBS/Later/A.DIR");
}

// An entry the program makes where a directory was missing is seen at once:
// a file there makes the path one through a file, not through nothing.
TEST_F(DosPathTest, AnEntryTheProgramMakesWhereADirectoryWasMissingIsSeenAtOnce) {
  wm::dos::TrustListingsForStep step;
  wm::dos::Resolved before = wm::dos::Resolve("bbs\\lost\\A.DIR");
  EXPECT_EQ(before.error, 3);
  EXPECT_EQ(before.reason, ENOENT);
  wm::fs::File::Create("bbs\\lost").Close();
  wm::dos::Resolved after = wm::dos::Resolve("bbs\\lost\\A.DIR");
  EXPECT_EQ(after.error, 3);
  EXPECT_EQ(after.reason, ENOTDIR);
  EXPECT_EQ(after.host, dir.path() + "/BBS/lost/A.DIR");
}

// A drive mapped anew, or another current directory, in a step: the paths
// through them follow at once.
TEST_F(DosPathTest, ADriveOrCurrentDirectoryChangedInAStepIsFollowedAtOnce) {
  TempDir other;
  wmtest::MakeDirs(other / "BBS");
  wm::dos::TrustListingsForStep step;
  wm::dos::MapDrive('D', dir.path());
  EXPECT_TRUE(wm::dos::Resolve("D:\\BBS\\DATA\\USER.LST").exists);
  EXPECT_TRUE(wm::dos::Resolve("bbs\\data\\user.lst").exists);
  wm::dos::MapDrive('D', other.path());
  EXPECT_EQ(wm::dos::Resolve("D:\\BBS\\DATA\\USER.LST").error, 3);
  EXPECT_EQ(wm::dos::Resolve("D:\\BBS\\USER.LST").parentHost, other.path() + "/BBS");
  EXPECT_TRUE(wm::dos::Resolve("bbs\\data\\user.lst").exists);
  wm::dos::SetCurrentDirectory(other.path());
  EXPECT_EQ(wm::dos::Resolve("bbs\\data\\user.lst").error, 3);
  wm::dos::ClearDriveMap();
  EXPECT_EQ(wm::dos::Resolve("D:\\BBS\\USER.LST").error, 3);
  EXPECT_TRUE(wm::dos::Resolve("D:\\BBS\\USER.LST").host.empty());
}

}  // namespace
