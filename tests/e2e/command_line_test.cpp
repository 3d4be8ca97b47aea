// The command line of the real program, through pipes: each mistake is a
// usage error (64) that says what is wrong in one line and where to read
// more, before anything is asked or written; -h is --help; a value is taken
// after its option or after an '='; answers given as options with the input
// piped are given whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"
#include "support/tree.h"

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
    {{"-j", "0"}, 64, "wm2cv: --jobs '0': give 1 to 8 workers\n"},
    {{"-j"}, 64, "wm2cv: --jobs needs a number of workers\n"},
    {{"--corvanta="}, 64, "wm2cv: --corvanta needs a directory\n"},
    {{"--wendmoor"}, 64, "wm2cv: --wendmoor needs a directory\n"},
    {{"--log="}, 64, "wm2cv: --log needs a file\n"},
    {{"--drive="}, 64, "wm2cv: --drive needs a mapping X=DIR\n"},
    {{"--check=yes"}, 64, "wm2cv: --check takes no value\n"},
    {{"-x"}, 64, "wm2cv: unknown option '-x'\n"},
    {{"--no"}, 64,
     "wm2cv: option '--no' is ambiguous (--no-messages, --no-log, --no-sync, --no-pager)\n"},
    {{"--messages", "--no-messages"}, 64,
     "wm2cv: --messages and --no-messages contradict each other\n"},
    {{"--no-messages", "--messages"}, 64,
     "wm2cv: --messages and --no-messages contradict each other\n"},
    {{"--log", "@/run.log", "--no-log"}, 64, "wm2cv: --log and --no-log contradict each other\n"},
    {{"--no-log", "--log=@/run.log"}, 64, "wm2cv: --log and --no-log contradict each other\n"},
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
    // The message and where to read more; not the whole usage.
    EXPECT_EQ(r.err, WithDir(c.err, dir.path()) + "Try 'wm2cv --help'.\n");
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

// Every answer given as an option, each value after an '=' or as the next
// argument: the same whole conversion, the log where --log says.
TEST(CommandLine, EveryAnswerAsAnOptionRunsTheSameWithAnEqualsOrApart) {
  wmtest::TempDir dir;
  const std::string apart = dir / "apart", equals = dir / "equals";
  wmtest::WriteSample(apart);
  wmtest::CopyTree(apart, equals);
  const std::vector<std::string> apartArgs = {
      WM2CV_BINARY, "--yes", "--corvanta", "corvanta", "--wendmoor", "wendmoor", "--messages",
      "--log", "run.log", "--jobs", "2", "--drive", "D=" + apart};
  const std::vector<std::string> equalsArgs = {
      WM2CV_BINARY, "--yes", "--corvanta=corvanta", "--wendmoor=wendmoor", "--messages",
      "--log=run.log", "-j2", "--drive=D=" + equals};
  ProcessResult a = wmtest::RunProcess(apartArgs, apart, "", 60);
  ProcessResult e = wmtest::RunProcess(equalsArgs, equals, "", 60);
  for (const ProcessResult* r : {&a, &e}) {
    EXPECT_EQ(r->exitCode, 0) << r->out << r->err;
    EXPECT_NE(r->out.find("Where is your copy of CORVANTA.DAT located? : corvanta\n"),
              std::string::npos) << r->out;
    EXPECT_NE(r->out.find("Convert your message bases? [Y]"), std::string::npos) << r->out;
  }
  for (const std::string& root : {apart, equals}) {
    EXPECT_TRUE(wmtest::Exists(root + "/run.log")) << root;
    EXPECT_FALSE(wmtest::Exists(root + "/corvanta/WM2CV.LOG")) << root;
  }
  wmtest::Snapshot as = wmtest::TakeSnapshot(apart), es = wmtest::TakeSnapshot(equals);
  as.erase("run.log");
  es.erase("run.log");
  EXPECT_TRUE(as == es) << "the two conversions wrote different files";
  EXPECT_NE(as.at("corvanta/data/MBASES.DAT"), wmtest::Bytes{});
}

struct MissingCase {
  std::vector<std::string> args;
  std::string missing;
};

// With the input piped, answers come all from the options or all from the
// input: one missing beside others given is said at once, and nothing is
// written, the log included, though the input holds every answer.
TEST(CommandLine, AnAnswerMissingBesideOthersGivenIsSaidBeforeAnythingIsWritten) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  const wmtest::TreeState before = wmtest::StateOf(dir.path());
  const MissingCase cases[] = {
      {{"--corvanta", "corvanta", "--wendmoor", "wendmoor", "--messages"}, "--yes"},
      {{"--yes", "--wendmoor=wendmoor", "--no-messages", "--log", "run.log"}, "--corvanta DIR"},
      {{"--yes", "--corvanta=corvanta", "--messages"}, "--wendmoor DIR"},
      {{"--yes", "--corvanta", "corvanta", "--wendmoor", "wendmoor"},
       "--messages (or --no-messages)"},
      {{"--messages"}, "--yes, --corvanta DIR and --wendmoor DIR"},
      // The rehearsal asks the same four questions.
      {{"--check", "--yes", "--corvanta", "corvanta", "--log=run.log"},
       "--wendmoor DIR and --messages (or --no-messages)"},
  };
  for (const MissingCase& c : cases) {
    std::vector<std::string> argv = {WM2CV_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.missing);
    ProcessResult r = wmtest::RunProcess(argv, dir.path(), "Y\ncorvanta\nwendmoor\nY\n", 20);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.err, "wm2cv: missing " + c.missing +
                         ": the input is not a terminal and some answers are options, so each"
                         " question needs its option\nTry 'wm2cv --help'.\n");
    EXPECT_EQ(r.out, "") << "the run started";
    EXPECT_TRUE(wmtest::StateOf(dir.path()) == before) << "the run wrote something";
  }
  // The same answers, every one from the input: the run goes on.
  ProcessResult piped = wmtest::RunProcess({WM2CV_BINARY, "--check"}, dir.path(),
                                           "Y\ncorvanta\nwendmoor\nY\n", 60);
  EXPECT_EQ(piped.exitCode, 0) << piped.out << piped.err;
}

}  // namespace
