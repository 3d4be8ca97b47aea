// The command line read into the run's Options: each value after its option
// or after an '=', the single letters, unique prefixes, contradictions, the
// answers a script must give whole, and a second line read from its start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "platform/files/dos_path.h"
#include "support/fixture.h"

namespace {

using wm::Options;

// One line parsed, with what it wrote on the standard output and error.
struct Parsed {
  // What ParseOptions returned: -1 to go on with the run, otherwise the code to end with, 0 after
  // help or version and 64 after a mistake.
  int code = 0;
  Options options;
  std::string out, err;
};

// Runs `body` with the descriptor `fd` sent to a file; returns what it got.
std::string Captured(int fd, std::FILE* stream, const std::function<void()>& body) {
  wmtest::TempDir dir;
  const std::string path = dir / "captured";
  // Text already buffered must leave before the descriptor changes, or it would land in the file.
  std::fflush(stream);
  const int saved = ::dup(fd);
  const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(to, fd);
  ::close(to);
  // The body has to return normally, as the descriptor is put back only by the lines after it.
  body();
  // What the body wrote may still sit in the stream's buffer. Flushed after the descriptor is
  // back, it would go to the real output and be missing from the result.
  std::fflush(stream);
  ::dup2(saved, fd);
  ::close(saved);
  return wmtest::ReadText(path);
}

Parsed Parse(const std::vector<std::string>& args) {
  // The drive map outlives a single parse, and --drive fills it. Clearing it before parsing, not
  // afterwards, drops an earlier line's mapping and leaves this one's for DriveD to read.
  wm::dos::ClearDriveMap();
  Parsed p;
  // The two captures nest: the inner one is done and has set p.out before the outer one reads back
  // the error text.
  p.err = Captured(STDERR_FILENO, stderr, [&] {
    p.out = Captured(STDOUT_FILENO, stdout, [&] { p.code = wm::ParseOptions(args, p.options); });
  });
  return p;
}

// The host directory drive D: stands for, or "" when it has none.
std::string DriveD() {
  // X is just a name to resolve: the directory holding it is the root of D:, which the mapping
  // supplies.
  wm::dos::Resolved r = wm::dos::Resolve("D:\\X");
  return r.error == 0 ? r.parentHost : std::string();
}

struct ValueCase {
  const char* name;
  std::vector<std::vector<std::string>> forms;  // the same value written each way
  std::function<bool(const Options&)> holds;
};

TEST(Options, EachValueIsTakenAfterItsOptionOrAfterAnEquals) {
  wmtest::TempDir dir;
  const std::string d = dir.path();
  // Only the first '=' parts option from value, so "--log=a=b" gives "a=b" and "--drive=D=..."
  // keeps its own '='. An option that needs a value takes the next word even if it looks like an
  // option: -k after --log is a file name and does not set keepGoing.
  const ValueCase cases[] = {
      {"corvanta", {{"--corvanta", "/srv/c v"}, {"--corvanta=/srv/c v"}},
       [](const Options& o) { return o.corvantaDir == "/srv/c v"; }},
      {"wendmoor", {{"--wendmoor", "old"}, {"--wendmoor=old"}},
       [](const Options& o) { return o.wendmoorDir == "old" && !o.corvantaDir; }},
      {"log", {{"--log", "run.log"}, {"--log=run.log"}},
       [](const Options& o) { return o.logFile == "run.log" && !o.noLog; }},
      {"log with an '=' in its value", {{"--log", "a=b"}, {"--log=a=b"}},
       [](const Options& o) { return o.logFile == "a=b"; }},
      {"log named like an option", {{"--log", "-k"}, {"--log=-k"}},
       [](const Options& o) { return o.logFile == "-k" && !o.keepGoing; }},
      {"jobs", {{"--jobs", "3"}, {"--jobs=3"}, {"-j", "3"}, {"-j3"}},
       [](const Options& o) { return o.jobs == 3; }},
      {"drive", {{"--drive", "D=" + d}, {"--drive=D=" + d}},
       [&](const Options&) { return DriveD() == d; }},
  };
  for (const ValueCase& c : cases) {
    for (const std::vector<std::string>& form : c.forms) {
      SCOPED_TRACE(std::string(c.name) + ": " + form[0]);
      Parsed p = Parse(form);
      EXPECT_EQ(p.code, -1) << p.err;
      // The drive case looks at the map, not at the Options, so it must be asked before the next
      // Parse clears the map.
      EXPECT_TRUE(c.holds(p.options));
      EXPECT_EQ(p.err, "");
    }
  }
}

struct FlagCase {
  std::vector<std::string> args;
  std::function<bool(const Options&)> holds;
};

TEST(Options, FlagsTheirSingleLettersAndUniquePrefixes) {
  // In "-kj2" the k is a flag and j takes the rest of the word as its value. A closing "--" with
  // nothing after it is accepted. The messages answer has three states, so == false holds only
  // when --no-messages was given, not when neither option was.
  const FlagCase cases[] = {
      {{"-k"}, [](const Options& o) { return o.keepGoing && !o.noPager; }},
      {{"--keep-going"}, [](const Options& o) { return o.keepGoing; }},
      {{"--keep"}, [](const Options& o) { return o.keepGoing; }},
      {{"--no-pager"}, [](const Options& o) { return o.noPager && !o.keepGoing; }},
      {{"--no-p"}, [](const Options& o) { return o.noPager; }},
      {{"--check"}, [](const Options& o) { return o.check; }},
      {{"--yes"}, [](const Options& o) { return o.yes && !o.check; }},
      {{"--messages"}, [](const Options& o) { return o.messages == true; }},
      {{"--no-messages"}, [](const Options& o) { return o.messages == false; }},
      {{"--no-m"}, [](const Options& o) { return o.messages == false; }},
      {{"--no-log"}, [](const Options& o) { return o.noLog && !o.logFile; }},
      {{"--no-sync"}, [](const Options& o) { return o.noSync; }},
      {{"--corv=/c"}, [](const Options& o) { return o.corvantaDir == "/c"; }},
      {{"-kj2"}, [](const Options& o) { return o.keepGoing && o.jobs == 2; }},
      {{"--yes", "--", }, [](const Options& o) { return o.yes; }},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, -1) << p.err;
    EXPECT_TRUE(c.holds(p.options));
  }
  // Nothing given, nothing set.
  Parsed none = Parse({});
  EXPECT_EQ(none.code, -1);
  EXPECT_FALSE(none.options.yes || none.options.check || none.options.keepGoing ||
               none.options.noPager || none.options.messages || none.options.logFile);
}

TEST(Options, HelpAndVersionEndTheRunAtOnce) {
  for (const char* a : {"-h", "--help", "--he"}) {
    // Reading stops at the help option: had --bogus been reached, the code would be 64.
    Parsed p = Parse({a, "--bogus"});
    EXPECT_EQ(p.code, 0) << a;
    EXPECT_EQ(p.out.rfind("usage: wm2cv", 0), 0u) << a;
    EXPECT_NE(p.out.find("-k, --keep-going"), std::string::npos);
    EXPECT_NE(p.out.find("--no-pager"), std::string::npos);
  }
  for (const char* a : {"-V", "--version"}) {
    Parsed p = Parse({a});
    EXPECT_EQ(p.code, 0) << a;
    EXPECT_EQ(p.out, std::string(wm::VersionText()) + "\n") << a;
  }
  EXPECT_EQ(std::string(wm::VersionText()).rfind("wm2cv ", 0), 0u);
}

struct MistakeCase {
  std::vector<std::string> args;
  std::string message;  // the first line on the standard error
};

TEST(Options, AMistakeIsOneLineAndWhereToReadMore) {
  // "--no" fits four options, where "--no-p" fits one. In "-kx" only the bad letter is named, and
  // "-j" is reported under its long name. "--corvanta=" with nothing after it counts as no value.
  // A word after "--" is an argument, even one spelled like an option, and is refused.
  const MistakeCase cases[] = {
      {{"--messages", "--no-messages"}, "wm2cv: --messages and --no-messages contradict each other"},
      {{"--no-messages", "--yes", "--messages"},
       "wm2cv: --messages and --no-messages contradict each other"},
      {{"--log", "f", "--no-log"}, "wm2cv: --log and --no-log contradict each other"},
      {{"--no-log", "--log=f"}, "wm2cv: --log and --no-log contradict each other"},
      {{"--no"}, "wm2cv: option '--no' is ambiguous (--no-messages, --no-log, --no-sync, --no-pager)"},
      {{"--yes=1"}, "wm2cv: --yes takes no value"},
      {{"--keep-going=1"}, "wm2cv: --keep-going takes no value"},
      {{"-x"}, "wm2cv: unknown option '-x'"},
      {{"-kx"}, "wm2cv: unknown option '-x'"},
      {{"--bogus=1"}, "wm2cv: unknown option '--bogus'"},
      {{"-j"}, "wm2cv: --jobs needs a number of workers"},
      {{"--corvanta="}, "wm2cv: --corvanta needs a directory"},
      {{"--wendmoor"}, "wm2cv: --wendmoor needs a directory"},
      {{"--log="}, "wm2cv: --log needs a file"},
      {{"--", "--yes"}, "wm2cv: unexpected argument '--yes'"},
  };
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, 64);
    EXPECT_EQ(p.err, c.message + "\nTry 'wm2cv --help'.\n");
    EXPECT_EQ(p.out, "");
  }
}

TEST(Options, ASecondLineIsReadFromItsStart) {
  // A first line that leaves the parser part-way into its words, or inside
  // a cluster of letters; the next line is read whole all the same.
  const std::vector<std::vector<std::string>> firsts = {
      {"--log", "a", "--yes", "--check"}, {"-kx", "--yes"}, {"--help"}};
  for (const std::vector<std::string>& first : firsts) {
    SCOPED_TRACE(first[0]);
    Parse(first);
    Parsed p = Parse({"--corvanta", "c"});
    EXPECT_EQ(p.code, -1) << p.err;
    // A parser that went on from its old place, say past four words, would find nothing in this
    // line of two and could still return -1. The directory shows that both words were read.
    EXPECT_EQ(p.options.corvantaDir, "c");
    EXPECT_FALSE(p.options.yes || p.options.check || p.options.keepGoing);
  }
}

struct AnswersCase {
  const char* name;
  std::vector<std::string> args;
  bool terminal;
  std::string missing;  // "" when the line may run
};

TEST(Options, SomeAnswersGivenAsOptionsMeansAllWhenTheInputIsNoTerminal) {
  const std::vector<std::string> all = {"--yes", "--corvanta", "c", "--wendmoor", "w",
                                        "--no-messages"};
  // The answers are --yes, --corvanta, --wendmoor and one of the two message options. Others, such
  // as --check, --jobs or --log, neither call for the rest nor are called for. Missing ones are
  // listed in the order of the questions, with commas and an "and" before the last.
  const AnswersCase cases[] = {
      {"none given", {"--check", "--jobs", "2"}, false, ""},
      {"every one", all, false, ""},
      {"some, on a terminal", {"--corvanta", "c"}, true, ""},
      {"no --yes", {"--corvanta", "c", "--wendmoor", "w", "--messages"}, false, "--yes"},
      {"no --corvanta", {"--yes", "--wendmoor", "w", "--messages"}, false, "--corvanta DIR"},
      {"no --wendmoor", {"--check", "--yes", "--corvanta", "c", "--no-messages"}, false,
       "--wendmoor DIR"},
      {"no message answer", {"--yes", "--corvanta", "c", "--wendmoor", "w"}, false,
       "--messages (or --no-messages)"},
      {"only --messages", {"--messages"}, false, "--yes, --corvanta DIR and --wendmoor DIR"},
      {"only --yes", {"--yes", "--log", "f"}, false,
       "--corvanta DIR, --wendmoor DIR and --messages (or --no-messages)"},
  };
  for (const AnswersCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An incomplete set of answers is no mistake to ParseOptions. CheckAnswersGiven judges it
    // afterwards, with the knowledge whether the input is a terminal.
    Parsed p = Parse(c.args);
    ASSERT_EQ(p.code, -1) << p.err;
    // 0 is neither of the results expected below, so a call that never set the code would fail.
    int code = 0;
    const std::string err = Captured(STDERR_FILENO, stderr, [&] {
      code = wm::CheckAnswersGiven(p.options, c.terminal);
    });
    if (c.missing.empty()) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(code, 64);
      EXPECT_EQ(err, "wm2cv: missing " + c.missing +
                         ": the input is not a terminal and some answers are options, so each"
                         " question needs its option\nTry 'wm2cv --help'.\n");
    }
  }
}

}  // namespace
