// --keep-going on a board with four damaged units (a message area whose
// .BRD ends inside a header, one with a damaged header, a listing that ends
// inside an entry, a USER.LST that ends inside a record): each is left as
// far as it got, with a notice naming it and its failure, every other unit
// converts as on the same board undamaged, the run exits with the first
// failure's code, and --check --keep-going rehearses the same, at every job
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/outcome/notice.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/small_install.h"
#include "support/tree.h"

namespace {

using wmtest::Bytes;
using wmtest::Snapshot;

// The layouts, as far as the damage needs them.
constexpr std::size_t kBrdHeader = 344;  // a .BRD message header
constexpr std::size_t kBrdTextPos = 0;   // i32: where its text starts in the .BRD
constexpr std::size_t kBrdTextLen = 4;   // u16: its length
constexpr std::size_t kHdrRecord = 326;  // a converted message header
constexpr std::size_t kDirEntry = 146;   // a listing entry, before and after
constexpr std::size_t kSrcUser = 2089, kTgtUser = 2211;

// Where the .BRD's message `n` (from 1) has its header: each text ends
// where the next header starts.
std::size_t HeaderAt(const Bytes& brd, int n) {
  std::size_t at = 0;
  for (int k = 1; k < n; ++k)
    at = wmtest::U32(brd, at + kBrdTextPos) + wmtest::U16(brd, at + kBrdTextLen);
  return at;
}

void CutTo(const std::string& path, std::size_t size) {
  Bytes b = wmtest::ReadFile(path);
  ASSERT_GT(b.size(), size) << path;
  b.resize(size);
  wmtest::WriteFile(path, b);
}

// The damage, in the order the conversion meets it: SYSOP.BRD ends 100
// bytes into message 3's header; NETMAIL.BRD's message 2 points before
// the file; USER.LST ends 1000 bytes into record 21; UTILS.DIR 60 bytes
// into entry 6.
void Damage(const std::string& root) {
  const std::string msgs = root + "/wendmoor/msgs/", data = root + "/wendmoor/data/";
  const Bytes sysop = wmtest::ReadFile(msgs + "SYSOP.BRD");
  CutTo(msgs + "SYSOP.BRD", HeaderAt(sysop, 3) + 100);
  Bytes netmail = wmtest::ReadFile(msgs + "NETMAIL.BRD");
  wmtest::SetU32(netmail, HeaderAt(netmail, 2) + kBrdTextPos, 0xFFFFFFFBu);  // -5
  wmtest::WriteFile(msgs + "NETMAIL.BRD", netmail);
  CutTo(data + "USER.LST", 20 * kSrcUser + 1000);
  CutTo(data + "UTILS.DIR", 5 * kDirEntry + 60);
}

const std::vector<std::string> kDamagedSources = {
    "wendmoor/data/USER.LST", "wendmoor/data/UTILS.DIR", "wendmoor/msgs/NETMAIL.BRD",
    "wendmoor/msgs/SYSOP.BRD"};

// The targets of the units left, and how much of the undamaged run's
// bytes each keeps: whole records up to the failure (a .DAT, as far as its
// headers' texts go: nothing more is checked than that it is a part).
struct LeftTarget {
  std::string path;
  std::size_t keeps;  // bytes, or 0 for "a shorter part"
};
const std::vector<LeftTarget> kLeftTargets = {
    {"corvanta/data/USERS.DAT", 20 * kTgtUser},
    {"corvanta/data/UTILS.DIR", 5 * kDirEntry},
    {"corvanta/msgs/NETMAIL.DAT", 0},
    {"corvanta/msgs/NETMAIL.HDR", 1 * kHdrRecord},
    {"corvanta/msgs/SYSOP.DAT", 0},
    {"corvanta/msgs/SYSOP.HDR", 2 * kHdrRecord},
};

// The notices of the units left, as the run raises them: unit, then error.
const std::vector<std::string> kLeftNotices = {
    "Message area SYSOP left: Runtime error 100 at read wendmoor\\msgs\\SYSOP.BRD: short read",
    "Message area NETMAIL left: NETMAIL.BRD: message 2 has a damaged header.",
    "USER.LST from record 21 left: Runtime error 100 at read wendmoor\\data\\user.lst: short read",
    "File listing UTILS.DIR left: Runtime error 100 at read wendmoor\\data\\UTILS.DIR: short read",
};

// Every notice of the last run: its kind, text and file.
std::vector<std::string> NoticesOfLastRun() {
  std::vector<std::string> out;
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun())
    out.push_back(std::to_string(int(n.kind)) + " " + n.text + " | " + n.dosPath);
  return out;
}

std::vector<std::string> LeftNoticesOfLastRun() {
  std::vector<std::string> out;
  for (const wm::note::Notice& n : wmtest::NoticesOfLastRun())
    if (wm::note::LeftUnit(n)) out.push_back(n.text);
  return out;
}

std::vector<std::string> Convert(const std::string& root, const std::vector<std::string>& more, int jobs,
                             wmtest::RunResult* result) {
  std::vector<std::string> args = {"--no-log", "--no-sync", "--jobs", std::to_string(jobs)};
  args.insert(args.end(), more.begin(), more.end());
  *result = wmtest::RunProgram(wmtest::AnswerAll(true), root, args);
  return LeftNoticesOfLastRun();
}

struct Boards {
  wmtest::TempDir dir;
  std::string pristine = dir / "pristine";
  std::string damaged = dir / "damaged";
  Snapshot clean;  // the undamaged board converted
  Boards() {
    wmtest::WriteSample(pristine);
    wmtest::CopyTree(pristine, damaged);
    Damage(damaged);
    const std::string root = dir / "clean";
    wmtest::CopyTree(pristine, root);
    wmtest::RunResult r;
    Convert(root, {}, 1, &r);
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    clean = wmtest::TakeSnapshot(root);
  }
};

class KeepGoing : public ::testing::TestWithParam<int> {};

TEST_P(KeepGoing, LeavesEachDamagedUnitAndConvertsTheRestAsTheUndamagedBoard) {
  Boards boards;
  const std::string root = boards.dir / "run";
  wmtest::CopyTree(boards.damaged, root);
  wmtest::RunResult r;
  const std::vector<std::string> left = Convert(root, {"--keep-going"}, GetParam(), &r);

  // The first failure's code: a short read, not a stop's 1.
  EXPECT_EQ(r.exitCode, 100) << r.transcript;
  EXPECT_EQ(left, kLeftNotices);
  // Past every unit left: the closing notes and the summary, which lists
  // the units left before anything else.
  // (Not "all set": the new board lacks the units left.)
  EXPECT_NE(r.transcript.find("The conversion is done, but Corvanta lacks some"), std::string::npos);
  EXPECT_EQ(r.transcript.find("You're all set"), std::string::npos);
  const std::size_t summary = r.transcript.find("Summary of the conversion\n");
  ASSERT_NE(summary, std::string::npos) << r.transcript;
  const std::string after = r.transcript.substr(summary);
  const std::string firstRows = after.substr(0, after.find("Directories:"));
  EXPECT_NE(firstRows.find("4 units"), std::string::npos) << firstRows;
  // In their order; the rows broken at 80 columns, so compared without
  // the breaks and blanks.
  auto squeezed = [](std::string t) {
    std::erase_if(t, [](char c) { return c == '\n' || c == ' '; });
    return t;
  };
  const std::string rows = squeezed(firstRows);
  std::size_t at = 0;
  for (const std::string& n : kLeftNotices) {
    const std::size_t found = rows.find(squeezed(n), at);
    EXPECT_NE(found, std::string::npos) << n << "\n" << firstRows;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_NE(after.find("leaving 4 units"), std::string::npos);
  // Past the listing left, the next ones on a row of their own.
  EXPECT_NE(r.transcript.find("File listing UTILS.DIR left; the conversion goes on.\nConverting ... "),
            std::string::npos);
  // Every notice as the sequential run raises it.
  if (GetParam() != 1) {
    const std::vector<std::string> shared = NoticesOfLastRun();
    const std::string one = boards.dir / "one";
    wmtest::CopyTree(boards.damaged, one);
    wmtest::RunResult sequential;
    Convert(one, {"--keep-going"}, 1, &sequential);
    EXPECT_EQ(shared, NoticesOfLastRun());
    EXPECT_EQ(sequential.exitCode, r.exitCode);
  }

  // Unit by unit against the undamaged board converted: the same files,
  // byte for byte, but the damaged sources and the targets of the units
  // left, which hold the undamaged run's first records.
  const Snapshot now = wmtest::TakeSnapshot(root);
  std::vector<std::string> differ;
  for (const auto& [path, bytes] : boards.clean) {
    auto it = now.find(path);
    if (it == now.end() || it->second != bytes) differ.push_back(path);
  }
  for (const auto& [path, bytes] : now)
    if (!boards.clean.count(path)) differ.push_back(path + " (stray)");
  std::vector<std::string> expected = kDamagedSources;
  for (const LeftTarget& t : kLeftTargets) expected.push_back(t.path);
  std::sort(differ.begin(), differ.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(differ, expected);
  for (const LeftTarget& t : kLeftTargets) {
    SCOPED_TRACE(t.path);
    const Bytes& whole = boards.clean.at(t.path);
    const Bytes& part = now.at(t.path);
    if (t.keeps) {
      EXPECT_EQ(part.size(), t.keeps);
    }
    ASSERT_LT(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
  }
}

// The log's last line says the run completed, and what it left.
TEST(KeepGoingLog, EndsWithTheCompletionAndTheUnitsLeft) {
  Boards boards;
  const std::string root = boards.dir / "run";
  wmtest::CopyTree(boards.damaged, root);
  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(true), root, {"--keep-going", "--no-sync"});
  EXPECT_EQ(r.exitCode, 100) << r.transcript;
  const std::string log = wmtest::ReadText(root + "/corvanta/WM2CV.LOG");
  const std::string last = log.substr(log.rfind("\n===") + 1);
  EXPECT_TRUE(std::regex_match(last, std::regex("=== ended: completed, leaving 4 units, exit 100, [0-9]+\\.[0-9]{2} s\n")))
      << last;
}

TEST_P(KeepGoing, RehearsedTheSame) {
  Boards boards;
  const wmtest::TreeState before = wmtest::StateOf(boards.damaged);
  wmtest::RunResult r;
  const std::vector<std::string> left = Convert(boards.damaged, {"--check", "--keep-going"}, GetParam(), &r);
  EXPECT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_EQ(left, kLeftNotices);
  EXPECT_NE(r.transcript.find("Verdict: the conversion would complete, leaving 4 units"), std::string::npos)
      << r.transcript;
  EXPECT_EQ(wmtest::CountOf(r.transcript, "the conversion would leave it as far as it got and go on (exit code "), 4u);
  // The units left are no stop of the rehearsal: none is named first.
  EXPECT_EQ(r.transcript.find("First stop:"), std::string::npos);
  // Its advice does not suggest the option it was given.
  EXPECT_EQ(r.transcript.find("with --keep-going"), std::string::npos) << r.transcript;
  // Nothing written: the damaged board as it was.
  EXPECT_TRUE(wmtest::StateOf(boards.damaged) == before);
}

// Without --keep-going the same board stops at its first damaged unit, and
// its rehearsal says so; with it, a failure that every later unit would
// meet too (a target directory not there) still stops.
TEST_P(KeepGoing, StopsWhereTheFailureIsNotTheUnitsAlone) {
  Boards boards;
  {
    const std::string root = boards.dir / "stopped";
    wmtest::CopyTree(boards.damaged, root);
    wmtest::RunResult r;
    EXPECT_TRUE(Convert(root, {}, GetParam(), &r).empty());
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.transcript.find("Summary of the conversion"), std::string::npos);
    EXPECT_TRUE(Convert(boards.damaged, {"--check"}, GetParam(), &r).empty());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.transcript.find("First stop: Runtime error 100 at read wendmoor\\msgs\\SYSOP.BRD"),
              std::string::npos);
    EXPECT_NE(r.transcript.find("or convert everything else with --keep-going"), std::string::npos)
        << r.transcript;
  }
  const std::string root = boards.dir / "nomsgs";
  wmtest::CopyTree(boards.damaged, root);
  wmtest::RemoveTree(root + "/corvanta/msgs");
  for (const char* check : {"", "--check"}) {
    SCOPED_TRACE(check);
    std::vector<std::string> more = {"--keep-going"};
    if (*check) more.push_back(check);
    wmtest::RunResult r;
    Convert(root, more, GetParam(), &r);
    EXPECT_NE(r.exitCode, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("Runtime error 3 at create"), std::string::npos) << r.transcript;
    if (!*check) {
      EXPECT_EQ(r.transcript.find("Summary of the conversion"), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, KeepGoing, ::testing::Values(1, 4),
                         [](const auto& info) { return "Jobs" + std::to_string(info.param); });

}  // namespace
