#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <cerrno>

#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/run/notices.h"
#include "support/fresh_notices.h"
#include "support/file_systems.h"
#include "support/fixture.h"

namespace {

using wm::fs::File;
using wmtest::Bytes;
using wmtest::TempDir;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wmtest::FreshDoorIn(dir.path());
  }
  void TearDown() override {
    wm::fs::ResetOperationCount();
    wm::dos::SetCurrentDirectory("");
  }

  // Runs `body`, its failure reported as the run reports it, and returns
  // the exit code it ends with (-1: it returned).
  template <class F>
  int ExitCodeOf(F body) {
    try {
      wm::ReportingFailures(body);
    } catch (const wm::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  std::string LastReport() {
    const wm::Screen& s = wm::con::ScreenModel();
    for (int r = 25; r >= 1; --r)
      if (!s.RowText(r).empty()) return s.RowText(r);
    return "";
  }

  TempDir dir;
};

TEST_F(FileTest, RuntimeErrorNumbersAndReport) {
  wmtest::WriteFile(dir / "plain", {1});
  EXPECT_EQ(ExitCodeOf([] { File::Open("MISSING.DAT"); }), 2);
  EXPECT_EQ(LastReport(), "Runtime error 2 at open MISSING.DAT: No such file or directory");
  EXPECT_EQ(ExitCodeOf([] { File::Open("NODIR\\MISSING.DAT"); }), 3);
  EXPECT_EQ(ExitCodeOf([] { File::Open("plain\\X.DAT"); }), 3);  // a file as a directory
  EXPECT_EQ(ExitCodeOf([] { File::Create("NODIR\\NEW.DAT"); }), 3);
  EXPECT_EQ(ExitCodeOf([] { File::Open("Q:\\X.DAT"); }), 3);
  wmtest::MakeDirs(dir / "adir");
  EXPECT_EQ(ExitCodeOf([] { File::Open("adir"); }), 5);
  EXPECT_EQ(ExitCodeOf([] { File::Create("adir"); }), 5);
}

// Makes something that is not a regular file at `path`.
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
bool MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);  // the socket file stays
  return ok;
}
bool LinkToDevice(const std::string& path) {
  return wmtest::Exists("/dev/zero") && symlink("/dev/zero", path.c_str()) == 0;
}

struct NotAFile {
  const char* what;
  std::function<bool(const std::string&)> make;
};

const NotAFile kNotFiles[] = {
    {"a FIFO", MakeFifo},
    {"a socket", MakeSocket},
    {"a device", LinkToDevice},
};

// A source that is not a regular file is refused at once, without waiting
// for a writer: a probed open says access denied, a checked one ends with
// runtime error 5 naming the file. A FIFO never opened by anyone else
// would hold a blocking open forever, so a wrong answer shows as a hang.
TEST_F(FileTest, ASourceThatIsNotARegularFileIsRefusedWithoutWaiting) {
  for (const NotAFile& n : kNotFiles) {
    SCOPED_TRACE(n.what);
    wmtest::RemoveTree(dir / "BOARDS.DAT");
    wm::dos::ForgetCache();
    ASSERT_TRUE(n.make(dir / "BOARDS.DAT"));
    File::OpenFailure why;
    EXPECT_FALSE(File::TryOpen("boards.dat", 1, &why).has_value());
    EXPECT_EQ(why.dosError, 5);
    EXPECT_TRUE(why.notRegular);
    EXPECT_EQ(ExitCodeOf([] { File::Open("boards.dat"); }), 5);
    EXPECT_EQ(LastReport(), "Runtime error 5 at open boards.dat: Not a regular file");
    EXPECT_EQ(ExitCodeOf([&] { File::ReportOpenFailure("boards.dat", why); }), 5);
    EXPECT_EQ(LastReport(), "Runtime error 5 at open boards.dat: Not a regular file");
  }
  // A directory keeps its own reason.
  wmtest::MakeDirs(dir / "ADIR");
  File::OpenFailure why;
  EXPECT_FALSE(File::TryOpen("adir", 1, &why).has_value());
  EXPECT_EQ(why.dosError, 5);
  EXPECT_FALSE(why.notRegular);
  EXPECT_EQ(ExitCodeOf([] { File::Open("adir"); }), 5);
  EXPECT_EQ(LastReport(), "Runtime error 5 at open adir: Is a directory");
}

// A FIFO where a target goes would take writes until its buffer is full and
// then hold the run: refused. A device stays writable (/dev/null).
TEST_F(FileTest, ACreateOverAFifoIsRefused) {
  ASSERT_TRUE(MakeFifo(dir / "MBASES.DAT"));
  EXPECT_EQ(ExitCodeOf([] {
              File f = File::Create("mbases.dat");
              Bytes b(1 << 17, 1);
              f.Write(b.data(), b.size());
              f.Close();
            }),
            5);
  EXPECT_EQ(LastReport(), "Runtime error 5 at create mbases.dat: Not a regular file");
  // The rehearsal meets it as the real create would.
  wmtest::UseRehearsal(true);
  EXPECT_EQ(ExitCodeOf([] { File::Create("mbases.dat"); }), 5);
  wmtest::UseRehearsal(false);
  EXPECT_EQ(LastReport(), "Runtime error 5 at create mbases.dat: Not a regular file");
  EXPECT_EQ(ExitCodeOf([] {
              File f = File::Create("/dev/null");
              std::uint8_t b = 1;
              f.Write(&b, 1);
              f.Close();
            }),
            -1);
}

TEST_F(FileTest, ShortRecordIsError100) {
  wmtest::WriteFile(dir / "SHORT.DAT", Bytes(10, 7));
  File f = File::Open("short.dat", 4);
  EXPECT_EQ(f.SizeRecords(), 2);
  Bytes rec(4);
  f.ReadRecord(rec.data());
  f.ReadRecord(rec.data());
  EXPECT_EQ(ExitCodeOf([&] { f.ReadRecord(rec.data()); }), 100);
  EXPECT_EQ(LastReport(), "Runtime error 100 at read short.dat: short read");
}

TEST_F(FileTest, FullDiskIs101) {
  if (!wmtest::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(ExitCodeOf([] {
              File f = File::Create("/dev/full");
              Bytes b(100, 1);
              f.Write(b.data(), b.size());
              f.Close();  // the buffered bytes go out here
            }),
            101);
  // The buffered bytes fail on their way out: reported as the write it was.
  EXPECT_EQ(LastReport(), "Runtime error 101 at write /dev/full: No space left on device");
}

TEST_F(FileTest, BufferedReadsWritesAndSeeksAgree) {
  File w = File::Create("data.bin");
  Bytes big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + i / 251);
  w.Write(big.data(), 3);
  w.Write(big.data() + 3, big.size() - 3);
  w.SeekByte(10);
  std::uint8_t patch[2] = {0xAA, 0xBB};
  w.Write(patch, 2);
  big[10] = 0xAA;
  big[11] = 0xBB;
  EXPECT_EQ(w.SizeBytes(), 200000);
  w.SeekByte(5);
  Bytes back(20);
  EXPECT_EQ(w.ReadSome(back.data(), 20), 20u);
  EXPECT_EQ(back, Bytes(big.begin() + 5, big.begin() + 25));
  w.Close();
  EXPECT_EQ(wmtest::ReadFile(dir / "DATA.BIN"), big);

  File r = File::Open("DATA.BIN", 1000);
  Bytes rec(1000);
  r.SeekRecord(199);
  r.ReadRecord(rec.data());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(rec, Bytes(big.end() - 1000, big.end()));
  r.SeekByte(199990);
  EXPECT_EQ(r.ReadSome(rec.data(), 1000), 10u);  // a short delivery is no error
  r.Close();
}

TEST_F(FileTest, SourcesOpenReadOnly) {
  wmtest::WriteFile(dir / "RO.DAT", {1, 2, 3});
  chmod((dir / "RO.DAT").c_str(), 0444);
  std::optional<File> f = File::TryOpen("ro.dat");
  ASSERT_TRUE(f.has_value());
  f->Close();
  EXPECT_FALSE(File::TryOpen("none.dat").has_value());
  EXPECT_FALSE(File::TryOpen("nodir\\none.dat").has_value());
}

TEST_F(FileTest, SameFileByInode) {
  wmtest::MakeDirs(dir / "a");
  wmtest::WriteFile(dir / "a/X.DAT", {1});
  symlink((dir / "a").c_str(), (dir / "b").c_str());
  EXPECT_TRUE(wm::fs::SameFile("a\\x.dat", "B\\X.DAT"));
  EXPECT_TRUE(wm::fs::SameFile("a\\x.dat", dir.path() + "/a/./X.DAT"));
  wmtest::WriteFile(dir / "a/Y.DAT", {1});
  EXPECT_FALSE(wm::fs::SameFile("a\\x.dat", "a\\y.dat"));
  EXPECT_FALSE(wm::fs::SameFile("a\\x.dat", "a\\z.dat"));
}

// Two paths share a key exactly when the file operations find one file by
// them: the entry of one directory (however either is spelt, the name as
// an open matches it and as a create makes it), or one file under two
// names (links).
TEST_F(FileTest, KeysAreSharedByThePathsOfOneFile) {
  wm::fs::ForgetReads();  // directories of earlier tests
  wmtest::MakeDirs(dir / "Data");
  ASSERT_EQ(symlink("Data", (dir / "alias").c_str()), 0);
  wmtest::WriteFile(dir / "Data/GAMES.DIR", {1});
  wmtest::WriteFile(dir / "Data/games.dir", {2});  // another file, by its exact spelling
  wmtest::WriteFile(dir / "Data/Sysop.dir", {3});
  ASSERT_EQ(::link((dir / "Data/Sysop.dir").c_str(), (dir / "Data/HARD.DIR").c_str()), 0);
  ASSERT_EQ(symlink("Sysop.dir", (dir / "Data/SOFT.DIR").c_str()), 0);
  auto meet = [](const std::vector<std::string>& ka, const std::vector<std::string>& kb) {
    return std::any_of(ka.begin(), ka.end(),
                       [&](const std::string& k) { return std::find(kb.begin(), kb.end(), k) != kb.end(); });
  };
  auto share = [&](const std::string& a, const std::string& b) {
    return meet(wm::fs::KeysOf(a), wm::fs::KeysOf(b));
  };
  struct Case {
    const char* a;
    const char* b;
    bool shared;
  } cases[] = {
      {"data\\GAMES.DIR", "DATA\\GAMES.DIR", true},
      {"data\\GAMES.DIR", "alias\\GAMES.DIR", true},
      {"data\\Games.Dir", "data\\GAMES.DIR", true},  // no exact spelling: the first in byte order
      {"data\\games.dir", "data\\GAMES.DIR", false},
      {"data\\SYSOP.DIR", "data\\sysop.DIR", true},
      {"data\\SYSOP.DIR", "data\\hard.dir", true},
      {"data\\SYSOP.DIR", "data\\soft.dir", true},
      {"data\\SYSOP.DIR", "data\\GAMES.DIR", false},
      // Not there yet: the entry a create would make.
      {"data\\utils.DIR", "alias\\UTILS.dir", true},
      {"data\\utils.DIR", "data\\UTIL.DIR", false},
      {"data\\utils.DIR", "utils.DIR", false},
  };
  for (const Case& c : cases) EXPECT_EQ(share(c.a, c.b), c.shared) << c.a << " and " << c.b;

  // Keys taken before a create still meet the file it made, whatever
  // spelling finds it after; and what a create made is known by its file,
  // a link that pointed nowhere by the file at its end.
  const std::vector<std::string> before = wm::fs::KeysOf("data\\utils.DIR");
  ASSERT_EQ(symlink("FRESH.DIR", (dir / "Data/DANGLING.DIR").c_str()), 0);
  File utils = File::Create("data\\utils.DIR");
  File dangling = File::Create("data\\dangling.dir");
  const File::Created madeUtils = utils.TakeCreated(), madeDangling = dangling.TakeCreated();
  utils.Close();
  dangling.Close();
  ASSERT_TRUE(wmtest::Exists(dir / "Data/UTILS.DIR"));
  ASSERT_TRUE(wmtest::Exists(dir / "Data/FRESH.DIR"));
  EXPECT_TRUE(meet(before, wm::fs::KeysOf("ALIAS\\Utils.Dir")));
  EXPECT_TRUE(meet(wm::fs::KeysOf(madeUtils), wm::fs::KeysOf("alias\\UTILS.DIR")));
  EXPECT_TRUE(meet(wm::fs::KeysOf(madeDangling), wm::fs::KeysOf("data\\fresh.dir")));
  EXPECT_FALSE(meet(wm::fs::KeysOf(madeDangling), wm::fs::KeysOf("data\\utils.dir")));
  EXPECT_TRUE(wm::fs::KeysOf(File::Created{}).empty());
}

TEST_F(FileTest, ReplacementCommitKeepsSpellingAndMode) {
  wmtest::WriteFile(dir / "Corvanta.dat", {9, 9, 9});
  chmod((dir / "Corvanta.dat").c_str(), 0640);
  {
    wm::fs::Replacement r("CORVANTA.DAT", 1);
    std::uint8_t b[2] = {1, 2};
    r.Target().Write(b, 2);
    EXPECT_EQ(wmtest::ReadFile(dir / "Corvanta.dat"), (Bytes{9, 9, 9}));
    r.Commit();
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"Corvanta.dat"}));
  EXPECT_EQ(wmtest::ReadFile(dir / "Corvanta.dat"), (Bytes{1, 2}));
  struct stat st;
  stat((dir / "Corvanta.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileTest, UncommittedReplacementLeavesTheOldFileAndNoTemporary) {
  wmtest::WriteFile(dir / "CORVANTA.DAT", {9, 9, 9});
  int code = ExitCodeOf([] {
    wm::fs::Replacement r("corvanta.dat", 1);
    std::uint8_t b[2] = {1, 2};
    r.Target().Write(b, 2);
    wm::fs::InjectFault(1, wm::fs::FaultKind::DiskFull);
    r.Commit();
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"CORVANTA.DAT"}));
  EXPECT_EQ(wmtest::ReadFile(dir / "CORVANTA.DAT"), (Bytes{9, 9, 9}));
}

// Writes {1, 2} as the new version of `dosPath` and commits it.
void ReplaceWith12(const std::string& dosPath) {
  wm::fs::Replacement r(dosPath, 1);
  std::uint8_t b[2] = {1, 2};
  r.Target().Write(b, 2);
  r.Commit();
}

TEST_F(FileTest, ReplacementKeepsTheOwnerAndGroup) {
  wmtest::WriteFile(dir / "CORVANTA.DAT", {9});
  chmod((dir / "CORVANTA.DAT").c_str(), 0640);
  if (chown((dir / "CORVANTA.DAT").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "this user may not give files away";
  ReplaceWith12("corvanta.dat");
  struct stat st;
  ASSERT_EQ(stat((dir / "CORVANTA.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(wmtest::ReadFile(dir / "CORVANTA.DAT"), (Bytes{1, 2}));
}

// An owner the runner may not give the file to: the run goes on, the new
// file is the runner's, and the screen says so once for two files.
TEST_F(FileTest, AnOwnerThatCannotBeKeptIsSaidOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  wmtest::MakeDirs(dir / "open");
  chmod(dir.path().c_str(), 0711);
  chmod((dir / "open").c_str(), 0777);
  for (const char* name : {"open/CORVANTA.DAT", "open/GAMES.DIR"}) {
    wmtest::WriteFile(dir / name, {9});
    chmod((dir / name).c_str(), 0644);
  }
  wm::fs::ForgetReads();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As user nobody: the old files stay root's, which nobody cannot give.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    if (ExitCodeOf([] {
          ReplaceWith12("open\\CORVANTA.DAT");
          ReplaceWith12("open\\GAMES.DIR");
        }) != -1) {
      std::fprintf(stderr, "%s\n", LastReport().c_str());
      _exit(4);
    }
    const wm::Screen& sc = wm::con::ScreenModel();
    int said = 0;
    std::string all;
    for (int r = 1; r <= 25; ++r) all += sc.RowText(r) + "\n";
    for (std::size_t at = 0; (at = all.find("could not keep its owner", at)) != std::string::npos; ++at)
      ++said;
    const bool named = all.find("open\\CORVANTA.DAT could not keep its owner root:root") !=
                       std::string::npos;
    _exit(said == 1 && named ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not become user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the screen did not say it once, naming the file";
  struct stat st;
  ASSERT_EQ(stat((dir / "open/CORVANTA.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(wmtest::ReadFile(dir / "open/CORVANTA.DAT"), (Bytes{1, 2}));
}

// A target behind a symbolic link (relative, through a second link): the
// file at the end is replaced in its own directory, the links stay links.
TEST_F(FileTest, ReplacementOfALinkReplacesTheFileItPointsTo) {
  wmtest::MakeDirs(dir / "cfg");
  wmtest::MakeDirs(dir / "real");
  wmtest::WriteFile(dir / "real/CORVANTA.DAT", {9, 9});
  chmod((dir / "real/CORVANTA.DAT").c_str(), 0640);
  ASSERT_EQ(symlink("real/CORVANTA.DAT", (dir / "real2").c_str()), 0);
  ASSERT_EQ(symlink("../real2", (dir / "cfg/CORVANTA.DAT").c_str()), 0);
  ASSERT_EQ(ExitCodeOf([] { ReplaceWith12("cfg\\corvanta.dat"); }), -1) << LastReport();
  struct stat st;
  ASSERT_EQ(lstat((dir / "cfg/CORVANTA.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir / "real2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir / "real/CORVANTA.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(wmtest::ReadFile(dir / "real/CORVANTA.DAT"), (Bytes{1, 2}));
  EXPECT_EQ(wmtest::ListDir(dir / "cfg"), (std::vector<std::string>{"CORVANTA.DAT"}));
  EXPECT_EQ(wmtest::ListDir(dir / "real"), (std::vector<std::string>{"CORVANTA.DAT"}));
}

// In a rehearsal nothing on disk changes, the link included; the new
// version opens through the link's DOS path.
TEST_F(FileTest, ARehearsedReplacementOfALinkChangesNothingOnDisk) {
  wmtest::MakeDirs(dir / "cfg");
  wmtest::WriteFile(dir / "REAL.DAT", {9, 9});
  ASSERT_EQ(symlink("../REAL.DAT", (dir / "cfg/CORVANTA.DAT").c_str()), 0);
  wmtest::UseRehearsal(true);
  Bytes seen(2);
  int code = ExitCodeOf([&] {
    ReplaceWith12("cfg\\corvanta.dat");
    File f = File::Open("cfg\\CORVANTA.DAT");
    f.ReadSome(seen.data(), 2);
    f.Close();
  });
  wmtest::UseRehearsal(false);
  EXPECT_EQ(code, -1) << LastReport();
  EXPECT_EQ(seen, (Bytes{1, 2}));
  EXPECT_EQ(wmtest::ReadFile(dir / "REAL.DAT"), (Bytes{9, 9}));
  EXPECT_EQ(wmtest::ListDir(dir / "cfg"), (std::vector<std::string>{"CORVANTA.DAT"}));
  EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"REAL.DAT", "cfg"}));
}

// Temporaries a killed run left beside the file go; a name already taken
// (here by a directory, which is never removed) makes the next one be
// tried; other files stay.
TEST_F(FileTest, StaleTemporariesAreRemovedAndATakenNameIsPassedOver) {
  wmtest::WriteFile(dir / "CORVANTA.DAT", {9});
  for (const char* stale : {".CORVANTA.DAT.wm2cv-1-1", ".corvanta.dat.wm2cv-77-3",
                            ".CORVANTA.DAT.wm2cv-0123456789ab"})
    wmtest::WriteFile(dir / stale, {7});
  wmtest::MakeDirs(dir / ".CORVANTA.DAT.wm2cv-takentaken00");
  const std::vector<std::string> others = {".OTHER.DAT.wm2cv-1-1", "CORVANTA.DAT.wm2cv-1-1",
                                           "CORVANTA.BAK"};
  for (const std::string& o : others) wmtest::WriteFile(dir / o, {5});
  wm::fs::SetTemporaryTails({"takentaken00", "second000000"});
  wm::fs::Replacement r("CORVANTA.DAT", 1);
  EXPECT_TRUE(wmtest::Exists(dir / ".CORVANTA.DAT.wm2cv-second000000"));
  std::uint8_t b[2] = {1, 2};
  r.Target().Write(b, 2);
  r.Commit();
  std::vector<std::string> expected = others;
  expected.push_back(".CORVANTA.DAT.wm2cv-takentaken00");
  expected.push_back("CORVANTA.DAT");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(wmtest::ListDir(dir.path()), expected);
  EXPECT_EQ(wmtest::ReadFile(dir / "CORVANTA.DAT"), (Bytes{1, 2}));
}

// A temporary that cannot be created is reported by the file it was to
// replace (its DOS path, as the rehearsal names it), not by its own name.
TEST_F(FileTest, ATemporaryThatCannotBeCreatedIsNamedByTheFileItReplaces) {
  wmtest::MakeDirs(dir / "cfg");
  wmtest::WriteFile(dir / "cfg/CORVANTA.DAT", {9});
  // Every name tried is taken by a directory.
  std::vector<std::string> tails;
  for (int i = 0; i < 40; ++i) {
    tails.push_back("taken" + std::to_string(1000000 + i));
    wmtest::MakeDirs(dir / ("cfg/.CORVANTA.DAT.wm2cv-" + tails.back()));
  }
  wm::fs::SetTemporaryTails(tails);
  const wmtest::FreshNotices fresh;
  EXPECT_EQ(ExitCodeOf([] { wm::fs::Replacement r("cfg\\CORVANTA.DAT", 1); }), 5);
  wm::fs::SetTemporaryTails({});
  const std::string report = LastReport();
  EXPECT_EQ(report, "Runtime error 5 at create cfg\\CORVANTA.DAT (its new version): File exists");
  // The notice is about the file replaced, where it is on this machine.
  ASSERT_FALSE(wm::note::All().empty());
  EXPECT_EQ(wm::note::All().back().text, report);
  EXPECT_EQ(wm::note::All().back().dosPath, "cfg\\CORVANTA.DAT");
  EXPECT_EQ(wm::note::All().back().hostPath, dir / "cfg/CORVANTA.DAT");
  EXPECT_EQ(wmtest::ReadFile(dir / "cfg/CORVANTA.DAT"), (Bytes{9}));
}

// A write of the new version that fails says so, by the file it replaces,
// in the conversion and in the rehearsal alike.
TEST_F(FileTest, AFailedWriteOfANewVersionNamesTheFileItReplaces) {
  for (bool rehearsing : {false, true}) {
    SCOPED_TRACE(rehearsing ? "rehearsal" : "conversion");
    wm::ResetConsole();
    wmtest::WriteFile(dir / "CORVANTA.DAT", {9});
    wmtest::UseRehearsal(rehearsing);
    const wmtest::FreshNotices fresh;
    const int code = ExitCodeOf([] {
      wm::fs::Replacement r("corvanta.dat", 1);
      wm::fs::InjectFileFault("CORVANTA.DAT", wm::fs::FaultKind::DiskFull);
      std::uint8_t b[2] = {1, 2};
      r.Target().Write(b, 2);
    });
    wmtest::UseRehearsal(false);
    wm::fs::InjectFileFault("", wm::fs::FaultKind::DiskFull);
    EXPECT_EQ(code, 101);
    ASSERT_EQ(wm::note::All().size(), 1u);
    EXPECT_EQ(wm::note::All()[0].text,
              "Runtime error 101 at write corvanta.dat (its new version): No space left on device");
    EXPECT_EQ(wm::note::All()[0].dosPath, "corvanta.dat");
    EXPECT_EQ(wm::note::All()[0].hostPath, dir / "CORVANTA.DAT");
    EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"CORVANTA.DAT"}));
    EXPECT_EQ(wmtest::ReadFile(dir / "CORVANTA.DAT"), (Bytes{9}));
  }
}

TEST_F(FileTest, InjectedFaultsHitTheNthOperation) {
  wmtest::WriteFile(dir / "IN.DAT", Bytes(8, 1));
  wm::fs::InjectFault(1, wm::fs::FaultKind::FailOpen);
  EXPECT_FALSE(File::TryOpen("in.dat").has_value());
  wm::fs::InjectFault(2, wm::fs::FaultKind::ShortRead);
  File f = File::Open("in.dat", 4);  // operation 1
  Bytes rec(4);
  EXPECT_EQ(ExitCodeOf([&] { f.ReadRecord(rec.data()); }), 100);  // operation 2
  f.ReadRecord(rec.data());  // the fault fired once only
}

// The scratch file lies in the temporary directory without a name there,
// hands back what it was given in order (past its buffer too), and starts
// empty again after each drain; without a temporary directory it says so.
class ScratchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* was = std::getenv("TMPDIR");
    if (was) saved_ = was;
    had_ = was != nullptr;
  }
  void TearDown() override {
    if (had_) ::setenv("TMPDIR", saved_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  std::string Drained(wm::fs::ScratchFile& f, bool* whole) {
    std::string out;
    *whole = f.Drain([&](std::string_view piece) { out += piece; });
    return out;
  }
  TempDir dir;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(ScratchFileTest, GivesBackWhatItHeldInOrderAndLeavesNoName) {
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  wm::fs::ScratchFile f;
  std::string given;
  for (int k = 0; k < 20000; ++k) {
    const std::string line = "finding " + std::to_string(k) + "\n";
    ASSERT_TRUE(f.Append(line));
    given += line;
  }
  EXPECT_GT(given.size(), std::size_t(1) << 17);  // past the buffer, on disk
  EXPECT_TRUE(wmtest::ListDir(dir.path()).empty());
  bool whole = false;
  EXPECT_EQ(Drained(f, &whole), given);
  EXPECT_TRUE(whole);
  ASSERT_TRUE(f.Append("next\n"));
  EXPECT_EQ(Drained(f, &whole), "next\n");
  EXPECT_TRUE(whole);
  EXPECT_EQ(Drained(f, &whole), "");
  EXPECT_TRUE(wmtest::ListDir(dir.path()).empty());
}

// Less than a piece waits in memory; the first whole piece needs the file.
TEST_F(ScratchFileTest, WithoutATemporaryDirectoryNothingIsKeptAndThatIsSaid) {
  ::setenv("TMPDIR", (dir / "none").c_str(), 1);
  wm::fs::ScratchFile f;
  EXPECT_TRUE(f.Append("kept\n"));
  bool whole = false;
  EXPECT_EQ(Drained(f, &whole), "kept\n");
  EXPECT_TRUE(whole);
  const std::string big(std::size_t(1) << 17, 'x');
  EXPECT_FALSE(f.Append(big));
  EXPECT_FALSE(f.Append("more\n"));
  EXPECT_EQ(Drained(f, &whole), "");
  EXPECT_FALSE(whole);
  // Drained, it takes bytes again.
  EXPECT_TRUE(f.Append("again\n"));
  EXPECT_EQ(Drained(f, &whole), "again\n");
  EXPECT_TRUE(whole);
}

}  // namespace

// Every descriptor of the process taken while `body` runs, then given back.
template <class F>
void WithNoDescriptorFree(F body) {
  std::vector<int> taken;
  for (int fd; (fd = ::dup(2)) >= 0;) taken.push_back(fd);
  const int why = errno;
  body();
  for (int fd : taken) ::close(fd);
  ASSERT_EQ(why, EMFILE);
}

// A probed open that finds no descriptor free is the run's failure, not a
// file that cannot be opened: whether the name is spelt as on disk (the
// open fails) or in another case (the directory cannot be listed to find
// it), the run ends with runtime error 4, and no answer of the shortage is
// kept for when descriptors are free again. Asking whether it is there ends
// the same way rather than finding it absent.
TEST_F(FileTest, AProbedOpenShortOfDescriptorsEndsTheRunRatherThanFindingNoFile) {
  wmtest::WriteFile(dir / "GENERAL.BRD", {1, 2});
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  wmtest::WriteFile(dir / "sub/general.mix", {3});
  for (const char* dosPath : {"GENERAL.BRD", "SUB\\GENERAL.MIX"}) {
    SCOPED_TRACE(dosPath);
    // The same calls once with descriptors free, on a name of no listing
    // the case needs: the sanitizers check a call's type once, and that
    // check takes descriptors of its own.
    EXPECT_EQ(ExitCodeOf([&] { File::TryOpen("WARM.DAT", 1); }), -1);
    int code = 0;
    WithNoDescriptorFree([&] { code = ExitCodeOf([&] { File::TryOpen(dosPath, 1); }); });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(LastReport(), "Runtime error 4 at open " + std::string(dosPath) + ": Too many open files");
    EXPECT_TRUE(File::TryOpen(dosPath, 1).has_value());
  }
  // Asking whether a file is there, as the users step asks of USER.LST.
  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
  wmtest::WriteFile(dir / "data/user.lst", {4});
  EXPECT_EQ(ExitCodeOf([] { wm::dos::FileExists("WARM.DAT"); }), -1);
  int code = 0;
  WithNoDescriptorFree([&] { code = ExitCodeOf([] { wm::dos::FileExists("DATA\\USER.LST"); }); });
  EXPECT_EQ(code, 4);
  EXPECT_EQ(LastReport(), "Runtime error 4 at open DATA\\USER.LST: Too many open files");
  EXPECT_TRUE(wm::dos::FileExists("DATA\\USER.LST"));
}
