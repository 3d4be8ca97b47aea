// The sample conversion with one create, open, read or write failing, for
// every one a run makes, at four workers and at one: the operation is named
// by its file (a read or a write by its first byte too), so the same one
// fails whichever thread makes it. Each run with four workers must end as
// the run with one worker does: the same standard error, exit code, log
// (its times aside) and files left; stopped by the failure, or going on
// past the unit it strikes (--keep-going).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/error_lines.h"
#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/tree.h"

namespace {

using wm::fs::FaultKind;
using wm::fs::NotedOperation;
using wmtest::Snapshot;

const std::string kKeys = wmtest::AnswerAll(true);
const std::string kLog = "corvanta/WM2CV.LOG";

// What a run leaves, as a run with another number of workers must leave it.
struct Ending {
  int exitCode = -1;
  std::string errors;  // the standard error's lines
  std::string log;     // its times and the number of workers taken out
  Snapshot files;      // every file but the log
  bool struck = false;
};

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  return out;
}

// The log with what differs from run to run taken out: the clock, the
// lengths of time, and the --jobs of the command line.
std::string Untimed(const std::string& log) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  static const std::regex seconds(R"(\d+\.\d+ s\b)");
  static const std::regex jobs(R"(--jobs \d+)");
  std::string s = std::regex_replace(log, stamp, "<time>");
  s = std::regex_replace(s, seconds, "<seconds>");
  return std::regex_replace(s, jobs, "--jobs <n>");
}

// A clean sample, written once per process.
const std::string& Pristine() {
  static const std::unique_ptr<wmtest::TempDir> dir = [] {
    auto d = std::make_unique<wmtest::TempDir>();
    wmtest::WriteSample(*d / "sample");
    return d;
  }();
  static const std::string path = *dir / "sample";
  return path;
}

// One conversion of a fresh copy of the sample, with `op` (if any) made to
// fail, going on past a unit that fails where `keepGoing`.
Ending RunWith(const NotedOperation* op, int jobs, const std::string& work, bool keepGoing = false) {
  wmtest::RemoveTree(work);
  wmtest::CopyTree(Pristine(), work);
  std::FILE* err = std::tmpfile();
  if (err == nullptr) throw std::runtime_error("no temporary file for the standard error");
  Ending e;
  {
    wm::ErrorLines lines(::fileno(err));
    wm::note::Listen(&lines);
    if (op) wm::fs::InjectFileFault(op->dosPath, op->kind, op->kind == FaultKind::FailOpen ? -1 : op->at);
    std::vector<std::string> args = {"--no-sync", "--jobs", std::to_string(jobs)};
    if (keepGoing) args.push_back("--keep-going");
    wmtest::RunResult r = wmtest::RunProgram(kKeys, work, args);
    e.struck = op && !wm::fs::FileFaultArmed();
    wm::fs::InjectFileFault("", FaultKind::FailOpen);
    wm::note::Unlisten(&lines);
    e.exitCode = r.exitCode;
  }
  e.errors = ReadAll(::fileno(err));
  std::fclose(err);
  e.files = wmtest::TakeSnapshot(work);
  auto log = e.files.find(kLog);
  if (log != e.files.end()) {
    e.log = Untimed(std::string(log->second.begin(), log->second.end()));
    e.files.erase(log);
  }
  return e;
}

// Every create, open, read and write a clean run makes, each once: an open
// or create by its file (a fault by name strikes its first), a read or a
// write by its file and first byte.
const std::vector<NotedOperation>& Operations() {
  static const std::vector<NotedOperation> ops = [] {
    wmtest::TempDir scratch;
    wm::fs::StartNoting();
    Ending clean = RunWith(nullptr, 1, scratch / "clean");
    std::vector<NotedOperation> all = wm::fs::TakeNoted();
    if (clean.exitCode != 0) ADD_FAILURE() << "the clean conversion failed:\n" << clean.errors;
    // With four workers the same operations, some of them planned ahead
    // (else the sweep would not reach the creates made off the conductor).
    wm::fs::StartNoting();
    RunWith(nullptr, 4, scratch / "clean");
    std::vector<NotedOperation> withWorkers = wm::fs::TakeNoted();
    const auto planned = std::count_if(withWorkers.begin(), withWorkers.end(),
                                       [](const NotedOperation& o) { return o.planned; });
    if (planned == 0) ADD_FAILURE() << "no create or open planned ahead with four workers";
    std::vector<NotedOperation> once;
    std::set<std::tuple<FaultKind, std::string, std::int64_t>> seen, seenWithWorkers;
    for (const NotedOperation& o : withWorkers)
      seenWithWorkers.insert({o.kind, o.dosPath, o.kind == FaultKind::FailOpen ? -1 : o.at});
    for (NotedOperation& o : all) {
      const std::int64_t at = o.kind == FaultKind::FailOpen ? -1 : o.at;
      if (seen.insert({o.kind, o.dosPath, at}).second) once.push_back(std::move(o));
    }
    if (seen != seenWithWorkers) ADD_FAILURE() << "four workers made other operations than one";
    return once;
  }();
  return ops;
}

std::string Named(const NotedOperation& o) {
  if (o.kind == FaultKind::FailOpen) return "open or create of " + o.dosPath;
  return std::string(o.kind == FaultKind::ShortRead ? "read" : "write") + " at byte " + std::to_string(o.at) +
         " of " + o.dosPath;
}

struct Shard {
  bool keepGoing;  // past the units that fail, or stopped by the first failure
  int index;
  int count;
};

void PrintTo(const Shard& s, std::ostream* os) {
  *os << (s.keepGoing ? "--keep-going, " : "") << "shard " << s.index << " of " << s.count;
}

class FaultSweepAtEveryJobCount : public ::testing::TestWithParam<Shard> {};

TEST_P(FaultSweepAtEveryJobCount, EachCreateOpenReadAndWriteFailingEndsAsWithOneWorker) {
  const Shard s = GetParam();
  const std::vector<NotedOperation>& ops = Operations();
  ASSERT_GT(ops.size(), 100u);
  wmtest::TempDir scratch;
  // Under the sanitizers every run is slow: WM2CV_FAULT_SWEEP_STRIDE=k
  // tries every k-th operation only.
  std::size_t stride = 1;
  if (const char* e = std::getenv("WM2CV_FAULT_SWEEP_STRIDE")) stride = std::size_t(std::max(1, std::atoi(e)));
  int runs = 0;
  for (std::size_t i = std::size_t(s.index); i < ops.size(); i += stride * std::size_t(s.count)) {
    const NotedOperation& op = ops[i];
    SCOPED_TRACE(Named(op));
    const Ending one = RunWith(&op, 1, scratch / "run", s.keepGoing);
    const Ending four = RunWith(&op, 4, scratch / "run", s.keepGoing);
    ++runs;
    EXPECT_TRUE(one.struck) << "a clean run's operation was not met again";
    EXPECT_EQ(four.struck, one.struck);
    EXPECT_EQ(four.exitCode, one.exitCode);
    EXPECT_EQ(four.errors, one.errors);
    EXPECT_EQ(four.log, one.log);
    EXPECT_EQ(wmtest::StrayFiles(four.files, one.files, one.files), std::vector<std::string>{});
    for (const auto& [path, bytes] : one.files) {
      auto it = four.files.find(path);
      if (it == four.files.end()) ADD_FAILURE() << path << " is gone with four workers";
      else if (it->second != bytes) ADD_FAILURE() << path << " differs with four workers";
    }
    if (::testing::Test::HasFailure()) break;  // the first failing run says enough
  }
  RecordProperty("runs", runs);
}

std::vector<Shard> Shards() {
  std::vector<Shard> v;
  const int count = 8;
  for (bool keepGoing : {false, true})
    for (int i = 0; i < count; ++i) v.push_back({keepGoing, i, count});
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, FaultSweepAtEveryJobCount, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           return std::string(info.param.keepGoing ? "KeepGoing_" : "Stop_") +
                                  std::to_string(info.param.index);
                         });

}  // namespace
