// Installing this build: the two programs in bin/ and their manual pages in
// share/man/man1/ of a prefix of the test's own, below DESTDIR when that is
// set; the installed program tells the project's version, and the page
// reads as a manual page and holds every option the program lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"

namespace {

using wmtest::ProcessResult;

bool Executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The long options a text names (--name), each once.
std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> out;
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    out.insert(it->str());
  return out;
}

// One test, so that no two installs of the build run side by side (each
// writes the build's list of what it installed).
TEST(Install, IntoAPrefixOrBelowDestdirTheProgramsAndTheirPages) {
  wmtest::TempDir dir;
  // Staged below DESTDIR, the prefix as the packager names it.
  const std::string stage = dir / "stage";
  ProcessResult staged = wmtest::RunProcess(
      {"env", "DESTDIR=" + stage, WM2CV_CMAKE, "--install", WM2CV_BUILD_DIR, "--prefix",
       "/opt/wm2cv"},
      dir.path(), "", 60);
  ASSERT_EQ(staged.exitCode, 0) << staged.out << staged.err;
  for (const char* program : {"wm2cv", "wm2cv-sample"})
    EXPECT_TRUE(Executable(stage + "/opt/wm2cv/bin/" + program)) << program;
  for (const char* page : {"wm2cv.1", "wm2cv-sample.1"})
    EXPECT_TRUE(wmtest::Exists(stage + "/opt/wm2cv/share/man/man1/" + page)) << page;

  const std::string prefix = dir / "prefix";
  ProcessResult install = wmtest::RunProcess(
      {WM2CV_CMAKE, "--install", WM2CV_BUILD_DIR, "--prefix", prefix}, dir.path(), "", 60);
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  EXPECT_TRUE(Executable(prefix + "/bin/wm2cv"));
  EXPECT_TRUE(Executable(prefix + "/bin/wm2cv-sample"));
  const std::string page = prefix + "/share/man/man1/wm2cv.1";
  const std::string samplePage = prefix + "/share/man/man1/wm2cv-sample.1";
  ASSERT_TRUE(wmtest::Exists(page));
  ASSERT_TRUE(wmtest::Exists(samplePage));

  // The installed program, started from elsewhere, tells the build's version.
  ProcessResult version = wmtest::RunProcess({prefix + "/bin/wm2cv", "--version"}, "/", "", 20);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "wm2cv " WM2CV_VERSION "\n");
  ProcessResult sample = wmtest::RunProcess({prefix + "/bin/wm2cv-sample", "--help"}, "/", "", 20);
  EXPECT_EQ(sample.exitCode, 0);
  EXPECT_EQ(sample.out.rfind("usage: wm2cv-sample", 0), 0u) << sample.out;

  // Installed, the sample writer tells to start the converter by its name.
  ProcessResult wrote = wmtest::RunProcess(
      {"env", "PATH=" + prefix + "/bin:/usr/bin:/bin", "wm2cv-sample", "board"}, dir.path(), "", 60);
  EXPECT_EQ(wrote.exitCode, 0) << wrote.err;
  EXPECT_NE(wrote.out.find("To convert it: cd board && wm2cv, then"), std::string::npos)
      << wrote.out;

  // The pages carry that version too, filled in by the build.
  for (const std::string& p : {page, samplePage}) {
    const std::string roff = wmtest::ReadText(p);
    EXPECT_EQ(roff.rfind(".TH ", 0), 0u) << p;
    EXPECT_NE(roff.find("\"wm2cv " WM2CV_VERSION "\""), std::string::npos) << p;
    EXPECT_EQ(roff.find('@'), std::string::npos) << p << ": a placeholder left";
  }

  ProcessResult hasMan = wmtest::RunProcess({"sh", "-c", "command -v man"}, "/", "", 20);
  if (hasMan.exitCode != 0) GTEST_SKIP() << "no man on this machine to read the pages with";
  // Wide and plain, so that no option is broken over a line or drawn in
  // characters of another set.
  const std::vector<std::string> man = {"env", "LC_ALL=C", "MANWIDTH=200", "MANPAGER=cat",
                                        "PAGER=cat", "man", "--warnings", "-l"};
  std::vector<std::string> argv = man;
  argv.push_back(page);
  ProcessResult shown = wmtest::RunProcess(argv, "/", "", 30);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "") << "the page has roff warnings";
  for (const char* section : {"NAME", "SYNOPSIS", "QUESTIONS", "OPTIONS", "EXIT STATUS", "FILES",
                              "ENVIRONMENT", "EXAMPLES", "NO_COLOR", "TERM"})
    EXPECT_NE(shown.out.find(section), std::string::npos) << section;
  // Every option --help lists is on the page.
  ProcessResult help = wmtest::RunProcess({prefix + "/bin/wm2cv", "--help"}, "/", "", 20);
  const std::set<std::string> listed = LongOptions(help.out);
  EXPECT_GE(listed.size(), 15u);
  const std::set<std::string> onPage = LongOptions(shown.out);
  for (const std::string& o : listed) EXPECT_TRUE(onPage.count(o)) << o << " is not on the page";

  argv = man;
  argv.push_back(samplePage);
  ProcessResult sampleShown = wmtest::RunProcess(argv, "/", "", 30);
  ASSERT_EQ(sampleShown.exitCode, 0) << sampleShown.err;
  EXPECT_EQ(sampleShown.err, "");
  for (const std::string& o : LongOptions(sample.out))
    EXPECT_NE(sampleShown.out.find(o), std::string::npos) << o << " is not on the sample's page";
}

}  // namespace
