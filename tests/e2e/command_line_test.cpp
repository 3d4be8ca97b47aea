// The command line of the real program, through pipes: each mistake is a
// usage error (64) that says what is wrong, before anything is asked or
// written; -h is --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"

namespace {

using wmtest::ProcessResult;

struct OptionCase {
  std::vector<std::string> args;  // "@" in an argument stands for the test's directory
  int exitCode;
  std::string err;  // on standard error (first line)
};

const OptionCase kCases[] = {
    {{"--drive", "C"}, 64,
     "wm2cv: --drive 'C': no directory given (a mapping is X=DIR, as in C=/srv/board)\n"},
    {{"--drive", "C:=@"}, 64,
     "wm2cv: --drive 'C:=@': the drive is written without its colon (C=DIR)\n"},
    {{"--drive", "C="}, 64, "wm2cv: --drive 'C=': no directory after '='\n"},
    {{"--drive", "CD=@"}, 64, "wm2cv: --drive 'CD=@': a drive is one letter, A to Z\n"},
    {{"--drive", "1=@"}, 64, "wm2cv: --drive '1=@': a drive is one letter, A to Z\n"},
    {{"--drive", "=@"}, 64, "wm2cv: --drive '=@': no drive letter before '='\n"},
    {{"--drive"}, 64, "wm2cv: --drive needs a mapping X=DIR\n"},
    {{"--drive=D=@/missing"}, 64,
     "wm2cv: --drive 'D=@/missing': @/missing is not a directory (No such file or directory)\n"},
    {{"--drive", "D=@/plain"}, 64,
     "wm2cv: --drive 'D=@/plain': @/plain is not a directory (Not a directory)\n"},
    {{"--drive", "D=@", "--drive", "d=/"}, 64,
     "wm2cv: --drive 'd=/': drive D: is already mapped to @\n"},
    {{"stray"}, 64, "wm2cv: unexpected argument 'stray'\n"},
    {{"--check", "corvanta"}, 64, "wm2cv: unexpected argument 'corvanta'\n"},
    {{"--bogus"}, 64, "wm2cv: unknown option '--bogus'\n"},
    {{"--corvanta"}, 64, "wm2cv: --corvanta needs a directory\n"},
    {{"--log"}, 64, "wm2cv: --log needs a file\n"},
    {{"--jobs"}, 64, "wm2cv: --jobs needs a number of workers\n"},
    {{"--jobs", "0"}, 64, "wm2cv: --jobs '0': give 1 to 8 workers\n"},
    {{"--jobs=9"}, 64, "wm2cv: --jobs '9': give 1 to 8 workers\n"},
    {{"--jobs", "99999999999999999999"}, 64, "wm2cv: --jobs '99999999999999999999': give 1 to 8 workers\n"},
    {{"--jobs", "4x"}, 64, "wm2cv: --jobs '4x': not a number\n"},
    {{"--jobs", "-2"}, 64, "wm2cv: --jobs '-2': not a number\n"},
};

std::string WithDir(std::string s, const std::string& dir) {
  for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir);
  return s;
}

TEST(CommandLine, EachMistakeOnTheCommandLineSaysWhatIsWrong) {
  wmtest::TempDir dir;
  wmtest::WriteFile(dir / "plain", {1});
  for (const OptionCase& c : kCases) {
    std::vector<std::string> argv = {WM2CV_BINARY};
    std::string shown;
    for (const std::string& a : c.args) {
      argv.push_back(WithDir(a, dir.path()));
      shown += " " + argv.back();
    }
    SCOPED_TRACE("wm2cv" + shown);
    ProcessResult r = wmtest::RunProcess(argv, dir.path(), "Ycorvanta\nwendmoor\nY", 20);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string expected = WithDir(c.err, dir.path());
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), expected);
    EXPECT_NE(r.err.find("usage: wm2cv"), std::string::npos) << "no usage after the message";
    EXPECT_EQ(r.out, "") << "the run started";
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{"plain"});
}

TEST(CommandLine, ShortHelpIsHelpAndGoodMappingsRun) {
  wmtest::TempDir dir;
  ProcessResult h = wmtest::RunProcess({WM2CV_BINARY, "-h"}, dir.path(), "", 20);
  ProcessResult help = wmtest::RunProcess({WM2CV_BINARY, "--help"}, dir.path(), "", 20);
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_EQ(h.out.rfind("usage: wm2cv", 0), 0u) << h.out;
  EXPECT_EQ(h.out, help.out);
  EXPECT_EQ(h.err, "");
  // Two drives, one given in lower case: the run starts (and stops at the
  // end of its input, having asked the first question).
  wmtest::MakeDirs(dir / "d");
  ProcessResult ok = wmtest::RunProcess(
      {WM2CV_BINARY, "--drive", "c=" + dir.path(), "--drive=D=" + (dir / "d")}, dir.path(), "", 20);
  EXPECT_EQ(ok.exitCode, 1) << ok.err;
  EXPECT_NE(ok.out.find("Would you like to continue?"), std::string::npos) << ok.out;
}

}  // namespace
