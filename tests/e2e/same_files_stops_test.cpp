// The real program through pipes: targets that are links to sources stop
// the run as any other stop does, one line each on the standard error and
// in the log, both trees left as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/binary.h"
#include "support/fixture.h"
#include "support/small_install.h"
#include "support/tree.h"

namespace {

using wmtest::SmallInstall;
using wmtest::StateOf;
using wmtest::TreeState;

std::string Destroys(const std::string& target, const std::string& source) {
  return target + " is the same file as " + source + " (a link): converting would destroy it.";
}

// Makes `from` (relative to the root) a symbolic link to `to` by a path
// relative to `from`'s directory.
void MakeSymbolicLink(const SmallInstall& in, const std::string& from, const std::string& to) {
  const std::string at = in.root / from;
  std::remove(at.c_str());
  std::string up;
  for (char c : from)
    if (c == '/') up += "../";
  ASSERT_EQ(symlink((up + to).c_str(), at.c_str()), 0) << from;
}

// Makes `from` (relative to the root) a second name of `to`.
void MakeHardLink(const SmallInstall& in, const std::string& from, const std::string& to) {
  const std::string at = in.root / from;
  std::remove(at.c_str());
  ASSERT_EQ(link((in.root / to).c_str(), at.c_str()), 0) << from;
}

// The log is not one of the trees.
TEST(SameFiles, TheStopsReachTheStandardErrorAndTheLog) {
  SmallInstall in;
  wmtest::Complete(in);
  MakeSymbolicLink(in, "corvanta/data/MBASES.DAT", "wendmoor/data/BOARDS.DAT");
  MakeHardLink(in, "corvanta/data/USERS.IDX", "wendmoor/data/USER.LST");
  const std::string log = in.root / "run.log";
  const TreeState before = StateOf(in.root.path());
  wmtest::ProcessResult r =
      wmtest::RunProcess({WM2CV_BINARY, "--log", log}, in.root.path(), wmtest::AnswerAll(true));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const std::string first = Destroys("corvanta\\data\\MBASES.DAT", "wendmoor\\data\\BOARDS.DAT");
  const std::string second = Destroys("corvanta\\data\\USERS.IDX", "wendmoor\\data\\USER.LST");
  // Then the way out: what to do about each, and that nothing was begun.
  const std::string wayOut =
      "What to do: for each file named above, remove the link and put a file of its own in its place (a copy).\n"
      "State: no step of the conversion was begun, so both installations are as they were. Running the "
      "conversion once this is mended is safe.\n";
  EXPECT_EQ(r.err, first + " (" + in.Tgt("data/MBASES.DAT") + ")\n" + second + " (" +
                       in.Tgt("data/USERS.IDX") + ")\n" + wayOut);
  const std::string text = wmtest::ReadText(log);
  EXPECT_NE(text.find("\n" + first + "\n" + second + "\n" + wayOut), std::string::npos) << text;
  wmtest::RemoveTree(log);
  EXPECT_TRUE(StateOf(in.root.path()) == before) << "the conversion changed a tree";
}

}  // namespace
