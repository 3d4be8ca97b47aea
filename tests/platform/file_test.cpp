/*
 * Opens, creates, reads, writes and replaces real files in a temporary directory, asking for them
 * by DOS-style names. A fatal error arrives as a thrown wm::ProgramExit, whose code ExitCodeOf
 * returns, while LastReport reads the message back from the screen model. Console, drive map, path
 * cache, current directory and operation count are shared by the whole process, so the fixture
 * resets them before a test body runs. Tests mostly prepare entries with host calls, act through
 * wm::fs, then compare results with the bytes, names and modes on disk.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/face.h"
#include "support/fixture.h"

namespace {

using wm::fs::File;
using wmtest::Bytes;
using wmtest::TempDir;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::ResetConsole();
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
    wm::fs::ResetOperationCount();
  }
  void TearDown() override {
    wm::fs::ResetOperationCount();
    // Runs while dir still exists, since fixture members are destroyed only after TearDown; the
    // process is not left pointing at this test's directory.
    wm::dos::SetCurrentDirectory("");
  }

  // Runs `body` and returns the exit code it ends with (-1: it returned).
  template <class F>
  int ExitCodeOf(F body) {
    // Only ProgramExit is caught, so any other exception still fails the test. Unwinding destroys
    // the locals of the body before the code is returned, so callers can inspect what those
    // destructors left behind.
    try {
      body();
    } catch (const wm::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  std::string LastReport() {
    const wm::Screen& s = wm::con::ScreenModel();
    // Rows count from 1. Searching upward finds the lowest row with text, so an older report
    // higher up is passed over.
    for (int r = 25; r >= 1; --r)
      if (!s.RowText(r).empty()) return s.RowText(r);
    return "";
  }

  TempDir dir;
};

// Error 2 means only the last component is missing, 3 that the drive or directory part cannot be
// followed, and 5 that the name itself is a directory.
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
  // A length equal to the array is refused too, because the copy below takes size() + 1 bytes to
  // include the terminating zero.
  if (fd < 0 || path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);  // the socket file stays
  return ok;
}
// A link stands in for a device node, which ordinary users may not create; the check must
// therefore look at what the link leads to.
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
    // All rounds use one name, and mkfifo, bind and symlink fail if it is already taken.
    wmtest::RemoveTree(dir / "BOARDS.DAT");
    wm::dos::ForgetCache();
    ASSERT_TRUE(n.make(dir / "BOARDS.DAT"));
    File::OpenFailure why;
    EXPECT_FALSE(File::TryOpen("boards.dat", 1, &why).has_value());
    EXPECT_EQ(why.dosError, 5);
    EXPECT_TRUE(why.notRegular);
    EXPECT_EQ(ExitCodeOf([] { File::Open("boards.dat"); }), 5);
    EXPECT_EQ(LastReport(), "Runtime error 5 at open boards.dat: Not a regular file");
    // A failure kept from the probe gives the same code and text as the checked open, so a caller
    // can probe first and report later.
    EXPECT_EQ(ExitCodeOf([&] { File::ReportOpenFailure("boards.dat", why); }), 5);
    EXPECT_EQ(LastReport(), "Runtime error 5 at open boards.dat: Not a regular file");
  }
  // A directory keeps its own reason.
  wmtest::MakeDirs(dir / "ADIR");
  // The DOS error is 5 here as well; only notRegular and the message tell a directory from the
  // cases above.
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
              // 131072 bytes exceed the usual 65536-byte Linux pipe buffer, so an accepted FIFO
              // would block here instead of passing unnoticed.
              Bytes b(1 << 17, 1);
              f.Write(b.data(), b.size());
              f.Close();
            }),
            5);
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
  // 10 bytes hold two whole 4-byte records; the 2 left over are not counted, and the third read
  // fails on them.
  EXPECT_EQ(f.SizeRecords(), 2);
  Bytes rec(4);
  f.ReadRecord(rec.data());
  f.ReadRecord(rec.data());
  EXPECT_EQ(ExitCodeOf([&] { f.ReadRecord(rec.data()); }), 100);
  EXPECT_EQ(LastReport(), "Runtime error 100 at read short.dat: short read");
}

TEST_F(FileTest, FullDiskIs101) {
  // This device answers writes with "no space left", giving a full disk without filling one.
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
  // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 but byte 256
  // is 1. A block written at the wrong offset therefore shows.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + i / 251);
  w.Write(big.data(), 3);
  w.Write(big.data() + 3, big.size() - 3);
  // Overwriting bytes 10 and 11 must neither cut the file nor move its end, hence the unchanged
  // size below.
  w.SeekByte(10);
  std::uint8_t patch[2] = {0xAA, 0xBB};
  w.Write(patch, 2);
  big[10] = 0xAA;
  big[11] = 0xBB;
  EXPECT_EQ(w.SizeBytes(), 200000);
  // Bytes 5 to 24 include the patch, so the read must see writes made before the file is closed.
  w.SeekByte(5);
  Bytes back(20);
  EXPECT_EQ(w.ReadSome(back.data(), 20), 20u);
  EXPECT_EQ(back, Bytes(big.begin() + 5, big.begin() + 25));
  w.Close();
  EXPECT_EQ(wmtest::ReadFile(dir / "DATA.BIN"), big);

  File r = File::Open("DATA.BIN", 1000);
  Bytes rec(1000);
  // Records count from 0: record 199 starts at byte 199000 and is the last of 200.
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
  // With write permission gone, an open that also asked to write would be denied to an ordinary
  // user.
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
  // The link gives one file two different paths, so comparing resolved names as text would not be
  // enough.
  symlink((dir / "a").c_str(), (dir / "b").c_str());
  EXPECT_TRUE(wm::fs::SameFile("a\\x.dat", "B\\X.DAT"));
  EXPECT_TRUE(wm::fs::SameFile("a\\x.dat", dir.path() + "/a/./X.DAT"));
  // Same contents as X.DAT, yet a different file. The missing z.dat below gives false rather than
  // ending the program.
  wmtest::WriteFile(dir / "a/Y.DAT", {1});
  EXPECT_FALSE(wm::fs::SameFile("a\\x.dat", "a\\y.dat"));
  EXPECT_FALSE(wm::fs::SameFile("a\\x.dat", "a\\z.dat"));
}

TEST_F(FileTest, ReplacementCommitKeepsSpellingAndMode) {
  wmtest::WriteFile(dir / "Corvanta.dat", {9, 9, 9});
  chmod((dir / "Corvanta.dat").c_str(), 0640);
  {
    wm::fs::Replacement r("CORVANTA.DAT", 1);
    std::uint8_t b[2] = {1, 2};
    r.Target().Write(b, 2);
    // Until Commit the new bytes stay out of the old file.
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
  // The replacement lives inside the lambda so that its destructor has run before the directory is
  // listed.
  int code = ExitCodeOf([] {
    wm::fs::Replacement r("corvanta.dat", 1);
    std::uint8_t b[2] = {1, 2};
    r.Target().Write(b, 2);
    // Set after the write, so the fault strikes the first counted operation from here on, within
    // Commit.
    wm::fs::InjectFault(1, wm::fs::FaultKind::DiskFull);
    r.Commit();
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(wmtest::ListDir(dir.path()), (std::vector<std::string>{"CORVANTA.DAT"}));
  EXPECT_EQ(wmtest::ReadFile(dir / "CORVANTA.DAT"), (Bytes{9, 9, 9}));
}

TEST_F(FileTest, InjectedFaultsHitTheNthOperation) {
  wmtest::WriteFile(dir / "IN.DAT", Bytes(8, 1));
  wm::fs::InjectFault(1, wm::fs::FaultKind::FailOpen);
  EXPECT_FALSE(File::TryOpen("in.dat").has_value());
  // Counting starts afresh with this call: the open is 1 and the read is 2, whatever ran earlier.
  wm::fs::InjectFault(2, wm::fs::FaultKind::ShortRead);
  File f = File::Open("in.dat", 4);  // operation 1
  Bytes rec(4);
  EXPECT_EQ(ExitCodeOf([&] { f.ReadRecord(rec.data()); }), 100);  // operation 2
  // Left outside ExitCodeOf, so a second fault would throw out of the test and fail it.
  f.ReadRecord(rec.data());  // the fault fired once only
}

}  // namespace
