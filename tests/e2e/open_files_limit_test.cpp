// The real program under a tight limit of open files (soft and hard, as
// `ulimit -n` in sh sets them): a board that converts with one worker
// converts with any --jobs, with the same screen, standard error, log and
// files. The board has a message area whose .BRD is large enough that its
// chunks are read ahead through twins, and a listing long enough to be
// converted in ranges through twins: what a run with workers holds more.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/fixture.h"
#include "support/tree.h"

namespace {

using wmtest::Bytes;
using wmtest::ProcessResult;
using wmtest::Snapshot;

const std::string kAllKeys = "Ycorvanta\nwendmoor\nY";
constexpr std::size_t kEntrySize = 146;
constexpr std::size_t kBigListingEntries = 40000;  // ranges from 32 768
constexpr int kBigAreaMessages = 160;             // 65 879 bytes each: 10.5 MB

// The sample with the area GENERAL made large (its targets real files, not
// the links the helper leaves) and the listing GAMES.DIR, its own target,
// made of its entries over and over.
void WriteBigBoard(const std::string& root) {
  wmtest::WriteSample(root);
  wmtest::MakeBigArea(root, "GENERAL", kBigAreaMessages);
  for (const char* ext : {".HDR", ".DAT"}) unlink((root + "/corvanta/msgs/GENERAL" + ext).c_str());
  const std::string listing = root + "/wendmoor/files/games/GAMES.DIR";
  const Bytes entries = wmtest::ReadFile(listing);
  ASSERT_EQ(entries.size() % kEntrySize, 0u);
  ASSERT_GT(entries.size(), 0u);
  Bytes big;
  while (big.size() < kBigListingEntries * kEntrySize) big.insert(big.end(), entries.begin(), entries.end());
  big.resize(kBigListingEntries * kEntrySize);
  wmtest::WriteFile(listing, big);
}

// What differs from run to run left out: the times (the summary's time
// taken, the seconds on the log's last line) and the room a rehearsal
// finds free on a file system others write to.
std::string Untimed(const std::string& text) {
  static const std::regex varies(
      R"((Time taken: [^\n]*)|(, [0-9.]+ [kMGTPE]?B free)|([0-9]+ more can be made)|(, [0-9.]+ s\n$))");
  return std::regex_replace(text, varies, "<varies>");
}

struct Outcome {
  ProcessResult run;
  std::string out;  // untimed, as the log
  std::string log;  // without its first line (the time and the command line), untimed
  Snapshot corvanta, listings;
};

class OpenFilesLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = new wmtest::TempDir;
    WriteBigBoard(*board_ / "board");
  }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
  }

  Outcome RunUnder(int limit, const std::string& options, int jobs) {
    // The same path each time: the summary names the directories.
    const std::string root = dir_ / "run";
    wmtest::CopyTree(*board_ / "board", root);
    Outcome o;
    o.run = wmtest::RunConverter(root, kAllKeys,
                                 {"sh", "-c",
                                  "ulimit -n " + std::to_string(limit) + " && exec \"$0\" " + options +
                                      " --jobs " + std::to_string(jobs)});
    const std::string logPath = root + "/corvanta/WM2CV.LOG";
    const std::string log = wmtest::Exists(logPath) ? wmtest::ReadText(logPath) : "";
    o.out = Untimed(o.run.out);
    o.log = Untimed(log.substr(std::min(log.size(), log.find('\n'))));
    o.corvanta = wmtest::TakeSnapshot(root + "/corvanta");
    o.corvanta.erase("WM2CV.LOG");
    o.listings = wmtest::TakeSnapshot(root + "/wendmoor/files");
    wmtest::RemoveTree(root);
    return o;
  }

  static wmtest::TempDir* board_;
  wmtest::TempDir dir_;
};

wmtest::TempDir* OpenFilesLimit::board_ = nullptr;

// Limits over the standard three and whatever else the program inherits: a
// few descriptors more than one worker needs, and room for two workers; the
// rehearsal needs fewer.
const struct Limit {
  int limit;
  const char* options;
} kLimits[] = {{13, "--no-sync"}, {61, "--no-sync"}, {7, "--check"}};

// The fds of this process a child keeps open past its exec, the standard
// three left out.
int InheritedFds() {
  int n = 0;
  for (int fd = 3; fd < 1024; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags != -1 && (flags & FD_CLOEXEC) == 0) ++n;
  }
  return n;
}

TEST_F(OpenFilesLimit, ARunThatConvertsWithOneWorkerConvertsTheSameWithAnyJobs) {
  for (const Limit& given : kLimits) {
    const Limit l{3 + InheritedFds() + given.limit, given.options};
    SCOPED_TRACE("ulimit -n " + std::to_string(l.limit) + " " + l.options);
    const bool rehearsed = std::string(l.options) == "--check";
    const Outcome one = RunUnder(l.limit, l.options, 1);
    ASSERT_EQ(one.run.exitCode, 0) << "one worker does not convert the board under this limit:\n"
                                   << one.run.out << one.run.err;
    if (!rehearsed) {
      ASSERT_GT(one.corvanta.at("msgs/GENERAL.HDR").size(), 0u) << one.run.out;
      ASSERT_EQ(one.listings.at("games/GAMES.DIR").size(), kBigListingEntries * kEntrySize);
    }
    for (int jobs : {2, 4, 8}) {
      SCOPED_TRACE("--jobs " + std::to_string(jobs));
      const Outcome many = RunUnder(l.limit, l.options, jobs);
      EXPECT_EQ(many.run.exitCode, 0) << many.run.out << many.run.err;
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.run.err, one.run.err);
      EXPECT_EQ(many.log, one.log);
      EXPECT_TRUE(many.corvanta == one.corvanta);
      EXPECT_TRUE(many.listings == one.listings);
    }
  }
}

}  // namespace
