// The sample writer's command line: help is help, a scale past its range
// is a mistake, a directory that holds anything is left alone unless
// --force says otherwise, a file it cannot write ends it in one line, and
// a run says what it wrote and how to start the converter on it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"

namespace {

using wmtest::ProcessResult;

ProcessResult Sample(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {WM2CV_SAMPLE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return wmtest::RunProcess(argv, cwd, "", 60);
}

TEST(SampleWriter, HelpPrintsTheUsageAndWritesNothing) {
  wmtest::TempDir dir;
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    ProcessResult r = Sample({help}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: wm2cv-sample DIR", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{});
}

struct BadLine {
  std::vector<std::string> args;
  std::string err;  // the first line on standard error
};

const BadLine kBadLines[] = {
    {{}, "wm2cv-sample: no directory given\n"},
    {{"--bogus", "out"}, "wm2cv-sample: unknown option '--bogus'\n"},
    {{"out", "more"}, "wm2cv-sample: unexpected argument 'more' (one directory only)\n"},
    {{"out", "--scale"}, "wm2cv-sample: --scale needs a whole number\n"},
    {{"out", "--seed", "x"}, "wm2cv-sample: --seed needs a whole number\n"},
    {{"out", "--missing-listings", "-1"}, "wm2cv-sample: --missing-listings needs a whole number\n"},
    {{"out", "--areas", "x"}, "wm2cv-sample: --areas needs a whole number\n"},
    {{"out", "--scale", "101"}, "wm2cv-sample: --scale must be 0 (the small demo) or 1 to 100\n"},
    {{"--scale", "4000000000", "out"}, "wm2cv-sample: --scale must be 0 (the small demo) or 1 to 100\n"},
};

TEST(SampleWriter, ABadCommandLineIsAUsageError) {
  wmtest::TempDir dir;
  for (const BadLine& b : kBadLines) {
    SCOPED_TRACE(b.err);
    ProcessResult r = Sample(b.args, dir.path());
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), b.err);
    EXPECT_NE(r.err.find("usage: wm2cv-sample"), std::string::npos);
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{});
}

TEST(SampleWriter, ADirectoryThatHoldsAnythingIsLeftAloneUnlessForced) {
  wmtest::TempDir dir;
  wmtest::MakeDirs(dir / "busy");
  wmtest::WriteFile(dir / "busy/NOTES.TXT", {'x'});
  ProcessResult r = Sample({"busy"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "wm2cv-sample: busy is not empty; nothing written (--force writes the sample "
                   "into it all the same)\n");
  EXPECT_EQ(wmtest::ListDir(dir / "busy"), std::vector<std::string>{"NOTES.TXT"});

  wmtest::WriteFile(dir / "afile", {'x'});
  r = Sample({"afile"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "wm2cv-sample: afile is not a directory\n");

  r = Sample({"--force", "busy"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(wmtest::ListDir(dir / "busy"),
            (std::vector<std::string>{"NOTES.TXT", "corvanta", "wendmoor"}));
}

// A directory under a regular file cannot be made, whoever runs the test.
TEST(SampleWriter, ADirectoryThatCannotBeMadeIsOneLineAndExitCodeOne) {
  wmtest::TempDir dir;
  wmtest::WriteFile(dir / "FILE", {'x'});
  // The ends of the scale's range are taken: the run gets as far as the
  // directory (and writes nothing large).
  for (const char* scale : {"0", "1", "100"}) {
    SCOPED_TRACE(scale);
    ProcessResult r = Sample({"FILE/sub", "--scale", scale}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "wm2cv-sample: cannot make the directory FILE/sub: Not a directory\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{"FILE"});
}

struct UnwritableFile {
  const char* file;   // under DIR, in the place of the file the sample writes
  bool full;          // a link to /dev/full, which takes no byte; else a directory
  const char* error;  // as strerror says it
};

// Each way a file is written: whole at once (STATUS.DAT, MACRO.LST) or
// streamed (USER.LST); failing at the open or at the last bytes.
const UnwritableFile kUnwritable[] = {
    {"wendmoor/STATUS.DAT", false, "Is a directory"},
    {"wendmoor/data/USER.LST", false, "Is a directory"},
    {"wendmoor/data/MACRO.LST", true, "No space left on device"},
    {"wendmoor/data/USER.LST", true, "No space left on device"},
};

TEST(SampleWriter, AFileThatCannotBeWrittenIsOneLineNamingItAndTheError) {
  for (const UnwritableFile& u : kUnwritable) {
    SCOPED_TRACE(std::string(u.file) + (u.full ? " full" : " a directory"));
    wmtest::TempDir dir;
    const std::string path = dir / ("out/" + std::string(u.file));
    wmtest::MakeDirs(path.substr(0, path.rfind('/')));
    if (u.full)
      ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    else
      wmtest::MakeDirs(path);
    ProcessResult r = Sample({"out", "--force"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "wm2cv-sample: cannot write out/" + std::string(u.file) + ": " + u.error + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// The directory the programs were built in, as the system names it.
std::string BuildDir() {
  char* real = ::realpath(WM2CV_SAMPLE_BINARY, nullptr);
  std::string dir = real ? real : "";
  std::free(real);
  return dir.substr(0, dir.rfind('/'));
}

// The sample writer run with `path` as the PATH.
ProcessResult SampleWithPath(const std::vector<std::string>& args, const std::string& cwd,
                             const std::string& path) {
  std::vector<std::string> argv = {"env", "PATH=" + path, WM2CV_SAMPLE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return wmtest::RunProcess(argv, cwd, "", 60);
}

// It says what it wrote, and a command that starts the converter beside it
// from there: by its path, as the PATH does not find it.
TEST(SampleWriter, SaysWhatItWrote) {
  wmtest::TempDir dir;
  for (const char* target : {"fresh", "empty", "my board"}) {
    SCOPED_TRACE(target);
    if (std::string(target) == "empty") wmtest::MakeDirs(dir / target);
    ProcessResult r = SampleWithPath({target, "--seed", "7"}, dir.path(), "/usr/bin:/bin");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string t = target;
    const std::string cd = t == "my board" ? "'my board'" : t;
    EXPECT_EQ(r.out, "Wrote a sample Wendmoor 2.7 installation (the small demo, seed 7) in " + t +
                         "/wendmoor\nand a freshly installed Corvanta 1.00 in " + t +
                         "/corvanta.\nTo convert it: cd " + cd + " && " + BuildDir() +
                         "/wm2cv, then answer Y, corvanta, wendmoor and Y.\n");
    EXPECT_TRUE(wmtest::Exists(dir / (t + "/wendmoor/STATUS.DAT")));
    EXPECT_TRUE(wmtest::Exists(dir / (t + "/corvanta/CORVANTA.DAT")));
  }
}

// Where the PATH finds the converter beside it first (as once installed),
// its name is enough; where it finds another one first, the path is given.
TEST(SampleWriter, NamesTheConverterAsThePathFindsIt) {
  wmtest::TempDir dir;
  const std::string shadow = dir / "shadow";
  wmtest::MakeDirs(shadow);
  wmtest::WriteFile(shadow + "/wm2cv", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  ASSERT_EQ(::chmod((shadow + "/wm2cv").c_str(), 0755), 0);
  const struct {
    const char* dir;
    std::string path;
    std::string command;
  } cases[] = {
      {"found", BuildDir() + ":/usr/bin:/bin", "wm2cv"},
      {"shadowed", shadow + ":" + BuildDir() + ":/bin", BuildDir() + "/wm2cv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    ProcessResult r = SampleWithPath({c.dir}, dir.path(), c.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("To convert it: cd " + std::string(c.dir) + " && " + c.command + ", then"),
              std::string::npos)
        << r.out;
  }
}

// --missing-listings N: N more UPLOADS.DAT records after the sample's own,
// each naming a listing of its own in a directory that is not there.
TEST(SampleWriter, MissingListingsAreAreasAfterTheOthersWithNothingOnDisk) {
  wmtest::TempDir dir;
  ProcessResult plain = Sample({"plain"}, dir.path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ProcessResult more = Sample({"more", "--missing-listings", "3"}, dir.path());
  ASSERT_EQ(more.exitCode, 0) << more.err;
  const wmtest::Bytes before = wmtest::ReadFile(dir / "plain/wendmoor/data/UPLOADS.DAT");
  const wmtest::Bytes after = wmtest::ReadFile(dir / "more/wendmoor/data/UPLOADS.DAT");
  ASSERT_EQ(after.size(), before.size() + 3 * 237);
  EXPECT_EQ(wmtest::Slice(after, 0, before.size()), before);
  for (std::size_t k = 0; k < 3; ++k) {
    const wmtest::Bytes area = wmtest::Slice(after, before.size() + k * 237, 237);
    EXPECT_EQ(wmtest::GetStr(area, 41), "M000000" + std::to_string(k + 1));
    EXPECT_EQ(wmtest::GetStr(area, 54), "wendmoor\\files\\lost\\");
    EXPECT_EQ(area[163], 0x04);  // the listing in the area's own directory
  }
  EXPECT_FALSE(wmtest::Exists(dir / "more/wendmoor/files/lost"));
}

}  // namespace
