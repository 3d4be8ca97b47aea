// The real program, through pipes, on copies of the sample installation
// made hostile in one way each: a full disk under one target, a read-only or
// missing target directory, an unreadable source directory, a file where a
// directory belongs and the reverse, the input ending at each question,
// Ctrl-C in the middle of the message pass. Each run gives its clear message
// and exit code, leaves CORVANTA.DAT the installer's or the converted one,
// no temporary file, and every source file as it was (the listings that are
// their own targets excepted: those are the source or the converted form).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/binary.h"
#include "support/big_area.h"
#include "support/held_signal.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace {

using wmtest::Bytes;
using wmtest::ProcessResult;
using wmtest::Snapshot;

const std::string kAllKeys = "Ycorvanta\nwendmoor\nY";
const std::string kConfig = "corvanta/CORVANTA.DAT";

// The sample and a clean conversion of it by the real program, once.
struct Reference {
  wmtest::TempDir dir;
  std::string pristine;
  Snapshot before, after;
};

Reference& Ref() {
  // Held by a static owner, so that its trees go at the process's exit
  // whatever the tests' outcome.
  static const std::unique_ptr<Reference> ref = [] {
    auto r = std::make_unique<Reference>();
    r->pristine = r->dir / "pristine";
    wmtest::WriteSample(r->pristine);
    r->before = wmtest::TakeSnapshot(r->pristine);
    const std::string clean = r->dir / "clean";
    wmtest::CopyTree(r->pristine, clean);
    ProcessResult run = wmtest::RunConverter(clean, kAllKeys);
    if (run.exitCode != 0) ADD_FAILURE() << "clean conversion failed:\n" << run.out << run.err;
    r->after = wmtest::TakeSnapshot(clean);
    return r;
  }();
  return *ref;
}

// The listings that live in their area's directory: source and target at once.
Snapshot OwnTargets() { return wmtest::Select(Ref().after, "wendmoor/", ".DIR"); }

class RealBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "run";
    wmtest::CopyTree(Ref().pristine, root_);
  }
  void TearDown() override { chmodBack_(); }

  std::string At(const std::string& rel) const { return root_ + "/" + rel; }
  void Replace(const std::string& rel, const std::function<void(const std::string&)>& make) {
    wmtest::RemoveTree(At(rel));
    make(At(rel));
  }
  void Chmod(const std::string& rel, mode_t mode) {
    struct stat st;
    ASSERT_EQ(stat(At(rel).c_str(), &st), 0);
    ASSERT_EQ(chmod(At(rel).c_str(), mode), 0);
    auto before = chmodBack_;
    chmodBack_ = [this, rel, old = st.st_mode & 07777, before] {
      chmod(At(rel).c_str(), old);
      before();
    };
  }
  void RestoreModes() {
    chmodBack_();
    chmodBack_ = [] {};
  }

  // Runs the converter; the checks that hold for every run. `finished`
  // says whether the run got past the file listings, so the listings that
  // are their own targets hold the converted form.
  ProcessResult Run(const std::string& keys, const std::vector<std::string>& wrapper = {}) {
    before_ = wmtest::TakeSnapshot(root_);
    ProcessResult r = wmtest::RunConverter(root_, keys, wrapper);
    EXPECT_FALSE(r.hung) << "the program did not end:\n" << r.out;
    EXPECT_EQ(r.signal, 0) << "the program was killed by signal " << r.signal << ":\n"
                           << r.out << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "control sequences in a piped run";
    return r;
  }

  // Nothing lost: the source installation as before, CORVANTA.DAT one of
  // its two forms, and no temporary file anywhere.
  void ExpectNothingLost(const ProcessResult& r, bool configConverted) {
    RestoreModes();
    const Snapshot now = wmtest::TakeSnapshot(root_);
    const Reference& ref = Ref();
    for (const auto& [path, bytes] : now)
      EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
    EXPECT_EQ(wmtest::SourceChanges(before_, now, "wendmoor/", OwnTargets(), r.exitCode != 0), "");
    if (!before_.count(kConfig)) return;  // not where the sample has it
    ASSERT_TRUE(now.count(kConfig)) << "CORVANTA.DAT is gone";
    EXPECT_EQ(now.at(kConfig), configConverted ? ref.after.at(kConfig) : ref.before.at(kConfig))
        << (configConverted ? "CORVANTA.DAT not converted" : "CORVANTA.DAT changed");
    for (const auto& [path, bytes] : now)
      EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
  }

  wmtest::TempDir dir_;
  std::string root_;
  Snapshot before_;
  std::function<void()> chmodBack_ = [] {};
};

using wmtest::Unwrapped;

bool Has(const std::string& out, const std::string& text) {
  return Unwrapped(out).find(text) != std::string::npos;
}

// The same, where "<tail>" in `text` stands for the random tail of a
// temporary file's name (and a blank may be where the row broke).
bool HasWithTail(const std::string& out, const std::string& text) {
  const std::string marker = "<tail>";
  auto literal = [](const std::string& t) {
    std::string p;
    for (char c : t) {
      if (c == ' ') {
        p += "\\s";  // a long line breaks at a blank
        continue;
      }
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '\n') p += '\\';
      p += c;
    }
    return p;
  };
  std::string pattern;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(marker, from)) != std::string::npos; from = at + marker.size())
    pattern += literal(text.substr(from, at - from)) + "[0-9a-z]{12}";
  pattern += literal(text.substr(from));
  return std::regex_search(Unwrapped(out), std::regex(pattern));
}

// The report line of a runtime error: at the start of a row, alone on it.
void ExpectReport(const ProcessResult& r, int number, const std::string& operation,
                  const std::string& path, const std::string& reason) {
  const std::string line = "\nRuntime error " + std::to_string(number) + " at " + operation +
                           " " + path + ": " + reason + "\n";
  EXPECT_TRUE(HasWithTail(r.out, line)) << "expected" << line << "in:\n" << r.out;
  EXPECT_EQ(r.exitCode, number) << r.out;
}

// ---- a full disk under each kind of target --------------------------------

struct FullTarget {
  const char* file;       // host path under the run directory, made a link to /dev/full
  const char* dosPath;    // the path as the program builds it
  bool afterConfig;       // written after CORVANTA.DAT was converted
};

const FullTarget kFullTargets[] = {
    {"corvanta/data/STRING.DAT", "corvanta\\data\\STRING.DAT", false},
    {"corvanta/data/MBASES.DAT", "corvanta\\data\\MBASES.DAT", false},
    {"corvanta/msgs/GENERAL.HDR", "corvanta\\msgs\\GENERAL.HDR", false},
    {"corvanta/msgs/GENERAL.DAT", "corvanta\\msgs\\GENERAL.DAT", false},
    {"corvanta/data/NODE1.DAT", "corvanta\\data\\NODE1.DAT", false},
    {"corvanta/data/USERS.DAT", "corvanta\\data\\users.dat", true},
    {"corvanta/data/NETWORK.DAT", "corvanta\\data\\NETWORK.DAT", true},
    {"corvanta/data/FBASES.DAT", "corvanta\\data\\FBASES.DAT", true},
    {"corvanta/data/UTILS.DIR", "corvanta\\data\\UTILS.DIR", true},
    {"corvanta/data/USERS.IDX", "corvanta\\data\\USERS.IDX", true},
    {"corvanta/data/TBASES.DAT", "corvanta\\data\\TBASES.DAT", true},
    {"corvanta/data/EXTENDED.DAT", "corvanta\\data\\EXTENDED.DAT", true},
    {"corvanta/data/CONFRENC.DAT", "corvanta\\data\\CONFRENC.DAT", true},
    {"corvanta/data/HISTORY.DAT", "corvanta\\data\\history.dat", true},
};

TEST_F(RealBinary, AFullDiskUnderEachTargetIsRuntimeError101) {
  for (const FullTarget& t : kFullTargets) {
    SCOPED_TRACE(t.file);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    ASSERT_EQ(symlink("/dev/full", At(t.file).c_str()), 0);
    ProcessResult r = Run(kAllKeys);
    // Writes are buffered: the full disk shows when they go out, at a
    // write or at the close.
    const bool atWrite = Has(r.out, std::string("Runtime error 101 at write ") + t.dosPath + ": ");
    ExpectReport(r, 101, atWrite ? "write" : "close", t.dosPath, "No space left on device");
    unlink(At(t.file).c_str());
    ExpectNothingLost(r, t.afterConfig);
  }
}

// A file system that is full, in a private mount over `dirRel`: the
// directory's files are copied in, the rest of the space filled, and
// afterwards what the run left is copied out to `dirRel` + ".after".
std::vector<std::string> FullFileSystemOver(const std::string& dirRel) {
  const std::string d = wmtest::ShellQuote(dirRel);
  const std::string script =
      "cp -a " + d + " .stage && mount -t tmpfs -o size=16k tmpfs " + d + " && cp -a .stage/. " +
      d + " && rm -rf .stage && { dd if=/dev/zero of=" + d +
      "/FILLER bs=512 2>/dev/null; true; } && \"$0\"; rc=$?; rm -f " + d + "/FILLER; cp -a " + d +
      " " + d + ".after; exit $rc";
  return {"unshare", "-m", "sh", "-c", script};
}

TEST_F(RealBinary, AFullDiskUnderTheReplacedFilesLeavesThemAsTheyWere) {
  if (!wmtest::CanUsePrivateMounts()) GTEST_SKIP() << "private mounts need root with CAP_SYS_ADMIN";
  // CORVANTA.DAT alone in a directory of its own, on a full file system.
  wmtest::MakeDirs(At("cfg"));
  ASSERT_EQ(rename(At(kConfig).c_str(), At("cfg/CORVANTA.DAT").c_str()), 0);
  ProcessResult r = Run("Ycfg\nwendmoor\nY", FullFileSystemOver("cfg"));
  // The write that fails is the new version's, beside the file it replaces.
  ExpectReport(r, 101, "write", "cfg\\CORVANTA.DAT (its new version)", "No space left on device");
  // The log beside it is created but cannot be written: said, and the run goes on.
  EXPECT_EQ(wmtest::ListDir(At("cfg.after")), (std::vector<std::string>{"CORVANTA.DAT", "WM2CV.LOG"}));
  EXPECT_TRUE(Has(r.out, "/cfg/WM2CV.LOG cannot be written (No space left on device): the "
                         "conversion goes on without it.\n"))
      << r.out;
  EXPECT_EQ(wmtest::ReadFile(At("cfg.after/CORVANTA.DAT")), Ref().before.at(kConfig));
  EXPECT_TRUE(Has(r.out, "Converting your BOARDS.DAT file to a Corvanta 1.00's format...Done."));
  ExpectNothingLost(r, false);

  // A listing that is its own target, on a full file system.
  wmtest::RemoveTree(root_);
  wmtest::CopyTree(Ref().pristine, root_);
  r = Run(kAllKeys, FullFileSystemOver("wendmoor/files/games"));
  ExpectReport(r, 101, "write", "wendmoor\\files\\games\\GAMES.DIR (its new version)",
               "No space left on device");
  EXPECT_EQ(wmtest::ListDir(At("wendmoor/files/games.after")), std::vector<std::string>{"GAMES.DIR"});
  EXPECT_EQ(wmtest::ReadFile(At("wendmoor/files/games.after/GAMES.DIR")),
            Ref().before.at("wendmoor/files/games/GAMES.DIR"));
  wmtest::RemoveTree(At("wendmoor/files/games.after"));
  ExpectNothingLost(r, true);
}

// The message directory on a file system with room for five files: the
// sixth create (the third area's .DAT) fails. With workers the areas after
// the first are created off the main thread, in order: the same line, the
// same file named, the same exit code and the same files left as one job.
TEST_F(RealBinary, AMessageDirectoryOutOfFilesFailsAtTheSameCreateAtEveryJobCount) {
  if (!wmtest::CanUsePrivateMounts()) GTEST_SKIP() << "private mounts need root with CAP_SYS_ADMIN";
  const std::string script =
      "mount -t tmpfs -o nr_inodes=6,size=4m tmpfs corvanta/msgs && \"$0\" --jobs \"$JOBS\"; rc=$?; "
      "cp -a corvanta/msgs corvanta/msgs.after; exit $rc";
  std::string out1;
  Snapshot left1;
  for (const char* jobs : {"1", "4", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    ASSERT_EQ(wmtest::ListDir(At("corvanta/msgs")), std::vector<std::string>{});
    ProcessResult r = Run(kAllKeys, {"env", std::string("JOBS=") + jobs, "unshare", "-m", "sh", "-c", script});
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nRuntime error 101 at create corvanta\\\\msgs\\\\"
                                                    "[A-Za-z0-9]+\\.DAT: No space left on device\n")))
        << r.out;
    const Snapshot left = wmtest::TakeSnapshot(At("corvanta/msgs.after"));
    EXPECT_EQ(left.size(), 5u);
    wmtest::RemoveTree(At("corvanta/msgs.after"));
    if (std::string(jobs) == "1") {
      out1 = r.out;
      left1 = left;
    } else {
      EXPECT_EQ(r.out, out1);
      EXPECT_EQ(left, left1);
    }
    ExpectNothingLost(r, false);
  }
}

// Three thousand small areas into a message directory on a 2 MB file
// system, which fills during the pass. With workers, later areas' writes
// take room a sequential run never reaches before the area that fills it;
// the pass meets the full disk where one job meets it all the same: the
// same write named, the same screen, standard error and log, the same files
// left. Several runs at each count, since what the workers reach differs.
TEST_F(RealBinary, AMessageDirectoryThatFillsUpFailsAtTheSameWriteAtEveryJobCount) {
  if (!wmtest::CanUsePrivateMounts()) GTEST_SKIP() << "private mounts need root with CAP_SYS_ADMIN";
  const std::string sample = dir_ / "areas";
  wmtest::WriteSample(sample, "--areas 3000");
  const std::string script =
      "mount -t tmpfs -o size=2m tmpfs corvanta/msgs && \"$0\" --jobs \"$JOBS\"; rc=$?; "
      "cp -a corvanta/msgs corvanta/msgs.after; exit $rc";
  // The log without its first line (the time and the command line).
  auto logBody = [&] {
    const std::string log = wmtest::ReadText(At("corvanta/WM2CV.LOG"));
    return log.substr(std::min(log.size(), log.find('\n')));
  };
  ProcessResult one;
  Snapshot left1;
  std::string log1;
  for (const char* jobs : {"1", "2", "4", "8", "2", "4", "8", "4", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(sample, root_);
    ProcessResult r = Run(kAllKeys, {"env", std::string("JOBS=") + jobs, "unshare", "-m", "sh", "-c", script});
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Runtime error 101 at write corvanta\\\\msgs\\\\"
                                                    "[A-Za-z0-9]+\\.(HDR|DAT): No space left on device")))
        << r.err;
    const Snapshot left = wmtest::TakeSnapshot(At("corvanta/msgs.after"));
    wmtest::RemoveTree(At("corvanta/msgs.after"));
    if (std::string(jobs) == "1") {
      one = r;
      left1 = left;
      log1 = logBody();
      EXPECT_GT(left.size(), 100u);
    } else {
      EXPECT_EQ(r.err, one.err);
      EXPECT_EQ(r.out, one.out);
      EXPECT_EQ(logBody(), log1);
      EXPECT_TRUE(left == left1) << left.size() << " files left, " << left1.size() << " at one job";
    }
  }
}

// USERS.DAT on a small file system of its own, which fills part way through
// the users: the sample's users repeated to 6 000 (ranges of them go to the
// workers). With workers, later ranges' writes take room that one job never
// reaches before the range that fills it; the step meets the full disk
// where one job meets it all the same: the same write and count, the same
// screen, standard error and log, the same USERS.DAT.
TEST_F(RealBinary, AUsersFileThatFillsTheDiskFailsAtTheSameWriteAtEveryJobCount) {
  if (!wmtest::CanUsePrivateMounts()) GTEST_SKIP() << "private mounts need root with CAP_SYS_ADMIN";
  const std::string sample = dir_ / "users";
  wmtest::CopyTree(Ref().pristine, sample);
  const std::string userList = sample + "/wendmoor/data/USER.LST";
  const Bytes users = wmtest::ReadFile(userList);
  ASSERT_GT(users.size(), 0u);
  Bytes many;
  while (many.size() < 6000 * 2089) many.insert(many.end(), users.begin(), users.end());
  wmtest::WriteFile(userList, many);
  const std::string script =
      "mount -t tmpfs -o size=6m tmpfs corvanta/data && \"$0\" --jobs \"$JOBS\"; rc=$?; "
      "cp -a corvanta/data corvanta/data.after; exit $rc";
  auto logBody = [&] {
    const std::string log = wmtest::ReadText(At("corvanta/WM2CV.LOG"));
    return log.substr(std::min(log.size(), log.find('\n')));
  };
  ProcessResult one;
  Snapshot left1;
  std::string log1;
  for (const char* jobs : {"1", "2", "4", "8", "4", "8", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(sample, root_);
    ProcessResult r = Run(kAllKeys, {"env", std::string("JOBS=") + jobs, "unshare", "-m", "sh", "-c", script});
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_NE(r.err.find("Runtime error 101 at write corvanta\\data\\users.dat: No space left on device"),
              std::string::npos)
        << r.err;
    const Snapshot left = wmtest::TakeSnapshot(At("corvanta/data.after"));
    wmtest::RemoveTree(At("corvanta/data.after"));
    ASSERT_TRUE(left.count("USERS.DAT"));
    const std::size_t converted = left.at("USERS.DAT").size();
    EXPECT_EQ(converted % 2211, 0u) << "a part record left";
    if (std::string(jobs) == "1") {
      one = r;
      left1 = left;
      log1 = logBody();
      // Past the first ranges, short of the last.
      EXPECT_GT(converted, 8u * 256 * 2211);
      EXPECT_LT(converted, 6000u * 2211);
    } else {
      EXPECT_EQ(r.err, one.err);
      EXPECT_EQ(r.out, one.out);
      EXPECT_EQ(logBody(), log1);
      EXPECT_EQ(converted, left1.at("USERS.DAT").size());
      EXPECT_TRUE(left == left1) << left.size() << " files left, " << left1.size() << " at one job";
    }
  }
}

// A file-size limit (ulimit -f, in the 512-byte blocks of sh) that only
// USERS.DAT outgrows: the write past it fails as on a full disk, with its
// line, at one job and with workers, rather than killing the run.
TEST_F(RealBinary, AFileSizeLimitIsRuntimeError101AtEveryJobCount) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    ProcessResult r = Run(kAllKeys, {"sh", "-c", std::string("ulimit -f 32 && exec \"$0\" --jobs ") + jobs});
    ExpectReport(r, 101, "write", "corvanta\\data\\users.dat", "File too large");
    EXPECT_NE(r.err.find("Runtime error 101 at write corvanta\\data\\users.dat: File too large"),
              std::string::npos)
        << r.err;
    ExpectNothingLost(r, true);
  }
}

// ---- directories that cannot be written, are missing, cannot be read ------

TEST_F(RealBinary, AReadOnlyTargetDataDirectoryIsRuntimeError5) {
  if (!wmtest::CanUsePrivateMounts()) GTEST_SKIP() << "private mounts need root with CAP_SYS_ADMIN";
  ProcessResult r = Run(kAllKeys, {"unshare", "-m", "sh", "-c",
                                   "mount --bind corvanta/data corvanta/data && "
                                   "mount -o remount,bind,ro corvanta/data && exec \"$0\""});
  ExpectReport(r, 5, "create", "corvanta\\data\\STRING.DAT", "Read-only file system");
  EXPECT_EQ(wmtest::ListDir(At("corvanta/data")), std::vector<std::string>{});
  ExpectNothingLost(r, false);
}

struct ClosedDirectory {
  const char* dir;    // made unwritable (0555) or unreadable (0000)
  mode_t mode;
  std::string keys;
  int exitCode;
  std::string expected;  // on the screen
  bool configConverted;
};

const ClosedDirectory kClosedDirectories[] = {
    // The replacement's temporary is what cannot be created: the file it
    // replaces is named.
    {"corvanta", 0555, kAllKeys, 5,
     "\nRuntime error 5 at create corvanta\\CORVANTA.DAT (its new version): Permission denied\n",
     false},
    {"corvanta/msgs", 0555, kAllKeys, 5,
     "\nRuntime error 5 at create corvanta\\msgs\\GENERAL.HDR: Permission denied\n", false},
    {"wendmoor/data", 0000, kAllKeys, 1,
     "Updating your STRING.DAT file to a Corvanta 1.00's format...Error accessing "
     "wendmoor\\data\\STRING.DAT\n",
     false},
    {"wendmoor/msgs", 0000, kAllKeys, 0, "GENERAL File NOT Found. Skipping.\n", true},
    // A listing in a directory that cannot be searched is not taken for a
    // missing one: its open reports the denied access.
    {"wendmoor/files/games", 0000, kAllKeys, 5,
     "\nRuntime error 5 at open wendmoor\\files\\games\\GAMES.DIR: Permission denied\n", true},
    {"wendmoor", 0000, kAllKeys, 1,
     "\nFile NOT found, please try again.\n", false},
};

TEST_F(RealBinary, DirectoriesThatCannotBeWrittenOrRead) {
  bool possible;
  const std::vector<std::string> wrapper = wmtest::PermissionsInForce(&possible);
  if (!possible) GTEST_SKIP() << "no way to run without root's override of file permissions";
  for (const ClosedDirectory& c : kClosedDirectories) {
    SCOPED_TRACE(c.dir);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    Chmod(c.dir, c.mode);
    ProcessResult r = Run(c.keys, wrapper);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(HasWithTail(r.out, c.expected)) << "expected\n" << c.expected << "\nin:\n" << r.out;
    ExpectNothingLost(r, c.configConverted);
  }
}

// A file replaced whole whose new version cannot be made beside it: the
// conversion and the rehearsal name the file it replaces in the same words.
TEST_F(RealBinary, ANewVersionThatCannotBeMadeIsNamedByTheFileItReplaces) {
  bool possible;
  const std::vector<std::string> wrapper = wmtest::PermissionsInForce(&possible);
  if (!possible) GTEST_SKIP() << "no way to run without root's override of file permissions";
  const struct {
    const char* dir;  // made unwritable
    const char* dosPath;
    bool configConverted;
  } cases[] = {
      {"corvanta", "corvanta\\CORVANTA.DAT", false},
      {"wendmoor/files/games", "wendmoor\\files\\games\\GAMES.DIR", true},  // rewritten in place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string line =
        std::string("Runtime error 5 at create ") + c.dosPath + " (its new version): Permission denied";
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    Chmod(c.dir, 0555);
    ProcessResult r = Run(kAllKeys, wrapper);
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_TRUE(HasWithTail(r.out, "\n" + line + "\n")) << r.out;
    EXPECT_NE(r.err.find(line + " ("), std::string::npos) << r.err;  // with the host file
    ExpectNothingLost(r, c.configConverted);

    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    Chmod(c.dir, 0555);
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {WM2CV_BINARY, "--check"});
    ProcessResult check = wmtest::RunProcess(argv, root_, kAllKeys);
    EXPECT_EQ(check.exitCode, 1) << check.out;
    EXPECT_TRUE(HasWithTail(check.out, "\n    " + line + "\n")) << check.out;
    EXPECT_TRUE(HasWithTail(check.out, "\nFirst stop: " + line + " (")) << check.out;
    RestoreModes();
    EXPECT_EQ(wmtest::TakeSnapshot(root_), Ref().before) << "the rehearsal changed the trees";
  }
}

struct Misplaced {
  const char* what;
  const char* path;  // replaced by a file or a directory
  bool directory;    // a directory in place of a file (else the reverse)
  int exitCode;
  std::string expected;
  bool configConverted;
};

const Misplaced kMisplaced[] = {
    {"missing target data directory", "corvanta/data", false, 3,
     "\nRuntime error 3 at create corvanta\\data\\STRING.DAT: No such file or directory\n", false},
    {"missing target message directory", "corvanta/msgs", false, 3,
     "\nRuntime error 3 at create corvanta\\msgs\\GENERAL.HDR: No such file or directory\n",
     false},
    {"file as the target data directory", "corvanta/data", false, 3,
     "\nRuntime error 3 at create corvanta\\data\\STRING.DAT: Not a directory\n", false},
    {"file as the source data directory", "wendmoor/data", false, 1,
     "format...Error accessing wendmoor\\data\\STRING.DAT\n", false},
    {"directory as a target file", "corvanta/data/STRING.DAT", true, 5,
     "\nRuntime error 5 at create corvanta\\data\\STRING.DAT: Is a directory\n", false},
    {"directory as USER.LST", "wendmoor/data/USER.LST", true, 5,
     "\nRuntime error 5 at open wendmoor\\data\\user.lst: Is a directory\n", true},
    {"directory as a source listing", "wendmoor/data/UTILS.DIR", true, 5,
     "\nRuntime error 5 at open wendmoor\\data\\UTILS.DIR: Is a directory\n", true},
    {"directory as CORVANTA.DAT", "corvanta/CORVANTA.DAT", true, 1,
     "\nFile NOT found, please try again.\n", false},
};

TEST_F(RealBinary, MissingDirectoriesAndFilesInPlaceOfDirectoriesAndTheReverse) {
  for (const Misplaced& m : kMisplaced) {
    SCOPED_TRACE(m.what);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    const bool missing = std::string(m.what).rfind("missing", 0) == 0;
    wmtest::RemoveTree(At(m.path));
    if (m.directory)
      wmtest::MakeDirs(At(m.path));
    else if (!missing)
      wmtest::WriteFile(At(m.path), Bytes{'x'});
    ProcessResult r = Run(kAllKeys);
    EXPECT_EQ(r.exitCode, m.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, m.expected)) << "expected\n" << m.expected << "\nin:\n" << r.out;
    ExpectNothingLost(r, m.configConverted);
  }
}

// ---- sources that are not regular files -----------------------------------

struct NotRegularSource {
  const char* path;       // made a FIFO
  int exitCode;
  std::string expected;   // on the screen
  bool configConverted;
};

const NotRegularSource kNotRegularSources[] = {
    // A probed open: the step's own message and stop.
    {"wendmoor/data/BOARDS.DAT", 1,
     "Converting your BOARDS.DAT file to a Corvanta 1.00's format...Error accessing BOARDS.DAT\n",
     false},
    // A checked open: runtime error 5 naming the file.
    {"wendmoor/data/USER.LST", 5,
     "\nRuntime error 5 at open wendmoor\\data\\user.lst: Not a regular file\n", true},
};

// A FIFO with no writer where a source belongs: a blocking open would wait
// for ever; the run refuses it at once and ends as for an unreadable file.
TEST_F(RealBinary, AFifoInPlaceOfASourceIsRefusedWithoutWaiting) {
  for (const NotRegularSource& n : kNotRegularSources) {
    SCOPED_TRACE(n.path);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    wmtest::RemoveTree(At(n.path));
    ASSERT_EQ(mkfifo(At(n.path).c_str(), 0644), 0);
    ProcessResult r = Run(kAllKeys);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.exitCode, n.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, n.expected)) << "expected\n" << n.expected << "\nin:\n" << r.out;
    ExpectNothingLost(r, n.configConverted);
  }
}

// ---- how CORVANTA.DAT is replaced ------------------------------------------

// The board's own account keeps its file: owner, group and mode as they were.
TEST_F(RealBinary, TheReplacedCorvantaDatKeepsItsOwnerGroupAndMode) {
  ASSERT_EQ(chmod(At(kConfig).c_str(), 0640), 0);
  if (chown(At(kConfig).c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "this user may not give files away";
  ProcessResult r = Run(kAllKeys);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(Has(r.out, "could not keep its owner")) << r.out;
  struct stat st;
  ASSERT_EQ(stat(At(kConfig).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectNothingLost(r, true);
}

// CORVANTA.DAT as a link to the real file elsewhere: the real file is
// converted in its own directory, the link stays a link to it.
TEST_F(RealBinary, ACorvantaDatBehindALinkHasTheFileItPointsToReplaced) {
  wmtest::MakeDirs(At("shared"));
  ASSERT_EQ(rename(At(kConfig).c_str(), At("shared/CORVANTA.DAT").c_str()), 0);
  ASSERT_EQ(chmod(At("shared/CORVANTA.DAT").c_str(), 0604), 0);
  ASSERT_EQ(symlink("../shared/CORVANTA.DAT", At(kConfig).c_str()), 0);
  ProcessResult r = Run(kAllKeys);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  struct stat st;
  ASSERT_EQ(lstat(At(kConfig).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link became a file";
  ASSERT_EQ(lstat(At("shared/CORVANTA.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(wmtest::ReadFile(At("shared/CORVANTA.DAT")), Ref().after.at(kConfig));
  EXPECT_EQ(wmtest::ListDir(At("shared")), std::vector<std::string>{"CORVANTA.DAT"});
  const Snapshot now = wmtest::TakeSnapshot(root_);
  EXPECT_EQ(now.at(kConfig), before_.at(kConfig)) << "the link points elsewhere";
  EXPECT_EQ(wmtest::SourceChanges(before_, now, "wendmoor/", OwnTargets()), "");
  for (const auto& [path, bytes] : now)
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
}

// A temporary a killed run left, with the name the old scheme gave the next
// run in a container (process 1, first temporary), and others like it: the
// run is not blocked, and they are gone afterwards.
TEST_F(RealBinary, StaleTemporariesBesideCorvantaDatDoNotBlockTheRun) {
  for (const char* stale : {".CORVANTA.DAT.wm2cv-1-1", ".CORVANTA.DAT.wm2cv-1-2",
                            ".CORVANTA.DAT.wm2cv-4242-1"})
    wmtest::WriteFile(At(std::string("corvanta/") + stale), Bytes(6387, 0xEE));
  ProcessResult r = Run(kAllKeys);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(wmtest::ReadFile(At(kConfig)), Ref().after.at(kConfig));
  ExpectNothingLost(r, true);
}

// ---- the input ending at each question ------------------------------------

TEST_F(RealBinary, TheInputEndingAtEachQuestionStopsTheConversion) {
  const struct {
    std::string keys;
    std::string lastAsked;
    bool written;  // the first two steps ran before the question
  } cases[] = {
      {"", "Would you like to continue? [ ]", false},
      {"Y", "Where is your copy of CORVANTA.DAT located? :", false},
      {"Ycorvanta\n", "Where is your copy of STATUS.DAT located? :", false},
      {"Ycorvanta\nwendmoor\n", "Convert your message bases? [ ]", true},
      {"Ycorv", "File NOT found, please try again.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("keys: " + c.keys);
    wmtest::RemoveTree(root_);
    wmtest::CopyTree(Ref().pristine, root_);
    ProcessResult r = Run(c.keys);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "\n" + c.lastAsked + "\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\nNo more input: conversion stopped.\n")) << r.out;
    ExpectNothingLost(r, false);
    if (!c.written) {
      EXPECT_TRUE(wmtest::TakeSnapshot(root_) == Ref().before) << "files were written";
    }
  }
}

// ---- Ctrl-C in the middle of the message pass ------------------------------

TEST_F(RealBinary, SigintInTheMiddleOfTheMessagePassEndsWith130) {
  const auto started = std::chrono::steady_clock::now();
  ProcessResult r;
  bool landed = false;
  // Sent while the process is held inside the big area; a run that got
  // past it before it could be held is run again on a fresh copy.
  for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
    if (attempt > 0) {
      wmtest::RemoveTree(root_);
      wmtest::CopyTree(Ref().pristine, root_);
    }
    wmtest::MakeBigArea(root_, "GENERAL");
    before_ = wmtest::TakeSnapshot(root_);
    wmtest::SignalInsideOpenFile held("/wendmoor/msgs/GENERAL.BRD", SIGINT);
    r = wmtest::RunProcess({WM2CV_BINARY}, root_, kAllKeys, 120,
                           [&](pid_t pid, const std::string&) { return held(pid); });
    landed = held.Landed();
  }
  ASSERT_TRUE(landed) << r.out;
  EXPECT_EQ(r.exitCode, 130) << r.out;
  EXPECT_FALSE(Has(r.out, "Converting STATUS.DAT/MODEM.DAT")) << "the pass was over already";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  ExpectNothingLost(r, false);
}

// ---- nothing lost where sources and targets are one -----------------------

// Both installations keep their data in one directory: the files of the
// same name are sources and targets at once, and each ends up holding
// exactly its converted form; every other source file stays as it was.
TEST_F(RealBinary, OneDataDirectoryForBothInstallations) {
  Bytes installer = Ref().before.at(kConfig);
  wmtest::SetStr(installer, 0, "wendmoor\\data\\");
  wmtest::WriteFile(At(kConfig), installer);
  ProcessResult r = Run(kAllKeys);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\nit up!\n")) << r.out;

  const Snapshot& clean = Ref().after;
  Snapshot converted = OwnTargets();
  for (const char* name : {"STRING.DAT", "NETWORK.DAT", "PROGRAM.DIR", "SYSOP.DIR", "UTILS.DIR",
                           "NEWUP.DIR"})
    converted[std::string("wendmoor/data/") + name] = clean.at(std::string("corvanta/data/") + name);
  const Snapshot now = wmtest::TakeSnapshot(root_);
  EXPECT_EQ(wmtest::SourceChanges(before_, now, "wendmoor/", converted), "");
  // The conferences are their own copy and stay as they are.
  EXPECT_EQ(now.at("wendmoor/data/CONFRENC.DAT"), before_.at("wendmoor/data/CONFRENC.DAT"));
  // The targets of other names are those of two separate directories.
  for (const char* name : {"MBASES.DAT", "NODE1.DAT", "USERS.DAT", "FBASES.DAT", "USERS.IDX",
                           "TBASES.DAT", "EXTENDED.DAT", "HISTORY.DAT"}) {
    ASSERT_TRUE(now.count(std::string("wendmoor/data/") + name)) << name;
    EXPECT_EQ(now.at(std::string("wendmoor/data/") + name),
              clean.at(std::string("corvanta/data/") + name))
        << name;
  }
  EXPECT_EQ(wmtest::Select(now, "corvanta/msgs/"), wmtest::Select(clean, "corvanta/msgs/"));
  // CORVANTA.DAT: converted, over the installer's own directory strings.
  const Bytes config = now.at(kConfig);
  ASSERT_EQ(config.size(), 6387u);
  EXPECT_EQ(wmtest::Slice(config, 0, 369), wmtest::Slice(installer, 0, 369));
  EXPECT_EQ(wmtest::Slice(config, 369, 6387 - 369), wmtest::Slice(clean.at(kConfig), 369, 6387 - 369));
  for (const auto& [path, bytes] : now)
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
}

// Converting again into the same target gives the same files: the second run
// reads the converted CORVANTA.DAT and the listings converted in place.
TEST_F(RealBinary, ASecondConversionGivesTheSameTargetFiles) {
  // The log is left out: each run adds its own part, with the time of day.
  auto withoutLog = [](Snapshot s) {
    s.erase("corvanta/WM2CV.LOG");
    return s;
  };
  ProcessResult first = Run(kAllKeys);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const Snapshot once = withoutLog(wmtest::TakeSnapshot(root_));
  EXPECT_TRUE(once == withoutLog(Ref().after)) << "the first run differs from the reference run";
  ProcessResult second = Run(kAllKeys);
  ASSERT_EQ(second.exitCode, 0) << second.out;
  const Snapshot twice = withoutLog(wmtest::TakeSnapshot(root_));
  for (const auto& [path, bytes] : once) {
    ASSERT_TRUE(twice.count(path)) << path;
    EXPECT_TRUE(twice.at(path) == bytes) << path << " differs after the second run";
  }
  EXPECT_EQ(twice.size(), once.size());
  // The same transcript, but for the time the summary says each run took.
  auto untimed = [](std::string out) {
    const std::size_t at = out.find("Time taken: ");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
    return out;
  };
  EXPECT_EQ(untimed(second.out), untimed(first.out));
}

}  // namespace
