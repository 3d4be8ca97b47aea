// The real program built with an operator new that fails from the Nth
// allocation on (tests/support/failing_new): whichever allocation is the
// first to fail, from the very first one (the options, the console) to the
// last ones, inside the report of another runtime error, the run ends with
// the line of runtime error 203 and its exit code, never with an abort, and
// leaves no temporary file and the source installation as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace {

using wmtest::ProcessResult;
using wmtest::Snapshot;

const std::string kKeys = "Ycorvanta\nwendmoor\nY";
const std::string kLine = "Runtime error 203 at alloc: out of memory\n";

// One worker: the allocations then come in the same order every run.
ProcessResult RunFailing(const std::string& cwd, const std::string& env) {
  return wmtest::RunProcess({"env", env, WM2CV_FAILING_ALLOC_BINARY, "--jobs", "1"}, cwd, kKeys);
}

// The allocations a run made, from the count the test build reports.
long Allocations(const ProcessResult& r) {
  std::size_t at = r.err.rfind("allocations: ");
  return at == std::string::npos ? -1 : std::stol(r.err.substr(at + 13));
}

// Every run works in a directory whose name has the same length, so that
// the paths the run builds, and so its allocations, are alike.
std::string WorkName(const std::string& tag) {
  std::string seven = tag;
  seven.resize(7, '-');
  return "run-" + seven;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The sample, and the sample with a directory in place of a file listing
// (which ends the run with runtime error 5), each with the number of
// allocations a whole run of it makes; made once.
struct Reference {
  wmtest::TempDir dir;
  std::string pristine, broken;
  Snapshot before, brokenBefore;
  Snapshot inPlace;  // the source files a whole run rewrites with their converted form
  long allocations = 0, brokenAllocations = 0;
};

Reference& Ref() {
  // Kept to the end of the process, whose exit removes its directory.
  static std::unique_ptr<Reference> ref = [] {
    auto r = std::make_unique<Reference>();
    r->pristine = r->dir / "pristine";
    wmtest::WriteSample(r->pristine);
    r->before = wmtest::TakeSnapshot(r->pristine);
    r->broken = r->dir / "broken";
    wmtest::CopyTree(r->pristine, r->broken);
    wmtest::RemoveTree(r->broken + "/wendmoor/data/UTILS.DIR");
    wmtest::MakeDirs(r->broken + "/wendmoor/data/UTILS.DIR");
    r->brokenBefore = wmtest::TakeSnapshot(r->broken);
    for (auto [tree, count, code] : {std::tuple{r->pristine, &r->allocations, 0},
                                     std::tuple{r->broken, &r->brokenAllocations, 5}}) {
      const std::string work = r->dir / WorkName("count");
      wmtest::CopyTree(tree, work);
      ProcessResult run = RunFailing(work, "WM2CV_COUNT_ALLOC=1");
      if (code == 0)
        for (const auto& [path, bytes] : wmtest::TakeSnapshot(work))
          if (path.rfind("wendmoor/", 0) == 0 && r->before.count(path) && r->before.at(path) != bytes)
            r->inPlace[path] = bytes;
      wmtest::RemoveTree(work);
      if (run.exitCode != code) ADD_FAILURE() << "reference run ended with " << run.exitCode << ":\n" << run.out;
      *count = Allocations(run);
    }
    return r;
  }();
  return *ref;
}

// Runs `tree` with the allocations failing from the nth on and checks the
// end; returns the transcript.
std::string FailFrom(const std::string& tree, long nth, std::string* err = nullptr) {
  SCOPED_TRACE("allocations failing from number " + std::to_string(nth));
  char number[16];
  std::snprintf(number, sizeof number, "%07ld", nth);
  const std::string work = Ref().dir / WorkName(number);
  wmtest::CopyTree(tree, work);
  ProcessResult r = RunFailing(work, "WM2CV_FAIL_ALLOC=" + std::to_string(nth));
  const Snapshot now = wmtest::TakeSnapshot(work);
  wmtest::RemoveTree(work);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 203) << r.out << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.out, kLine), 1u) << r.out;
  EXPECT_TRUE(r.out.size() >= kLine.size() && r.out.compare(r.out.size() - kLine.size(), kLine.size(), kLine) == 0)
      << "the report is not the last line:\n" << r.out;
  // The standard error, a pipe here, has it too, as every runtime error.
  EXPECT_EQ(Count(r.err, kLine), 1u) << r.err;
  const Snapshot& before = tree == Ref().broken ? Ref().brokenBefore : Ref().before;
  EXPECT_EQ(wmtest::SourceChanges(before, now, "wendmoor/", Ref().inPlace, true), "");
  for (const auto& [path, bytes] : now)
    EXPECT_EQ(path.find(".wm2cv-"), std::string::npos) << "temporary file left: " << path;
  if (err) *err = r.err;
  return r.out;
}

TEST(OutOfMemory, TheCountOfAllocationsIsTheSameFromRunToRun) {
  const Reference& ref = Ref();
  ASSERT_GT(ref.allocations, 200);
  EXPECT_FALSE(ref.inPlace.empty());
  // One more than the count: nothing fails, the run ends as usual.
  const std::string work = ref.dir / WorkName("onemore");
  wmtest::CopyTree(ref.pristine, work);
  ProcessResult r = RunFailing(work, "WM2CV_FAIL_ALLOC=" + std::to_string(ref.allocations + 1));
  wmtest::RemoveTree(work);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nit up!\n"), std::string::npos) << r.out;
  // The last allocation of the run fails; the standard error, a pipe here,
  // has the report's line last, as it has every other runtime error's.
  std::string err;
  FailFrom(ref.pristine, ref.allocations, &err);
  ASSERT_GE(err.size(), kLine.size()) << err;
  EXPECT_EQ(err.substr(err.size() - kLine.size()), kLine) << err;
}

// An area long enough for the count on its row to be drawn again and again,
// as often as the clock calls for it: the number of allocations is still
// the same from run to run.
TEST(OutOfMemory, TheCountOfAllocationsDoesNotHangOnHowOftenTheCountIsDrawn) {
  wmtest::TempDir dir;
  const std::string tree = dir / "big";
  wmtest::WriteSample(tree);
  wmtest::MakeBigArea(tree, "GENERAL", 3000);
  std::vector<long> counts;
  for (const char* tag : {"big-1", "big-2", "big-3"}) {
    const std::string work = dir / WorkName(tag);
    wmtest::CopyTree(tree, work);
    ProcessResult r = RunFailing(work, "WM2CV_COUNT_ALLOC=1");
    wmtest::RemoveTree(work);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    counts.push_back(Allocations(r));
  }
  EXPECT_GT(counts[0], 200);
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(counts[2], counts[0]);
}

TEST(OutOfMemory, TheFirstAllocationLeavesOnlyTheLine) {
  EXPECT_EQ(FailFrom(Ref().pristine, 1), kLine);
}

// The first allocations come before the console is open (the options, the
// console itself) and just after: the line is on the standard error as
// well as the standard output, and nothing else is there yet.
TEST(OutOfMemory, TheFirstAllocationsPutTheLineOnTheStandardError) {
  for (long n = 1; n <= 20; ++n) {
    std::string err;
    FailFrom(Ref().pristine, n, &err);
    EXPECT_EQ(err, kLine) << "allocations failing from number " << n;
  }
}

// The first allocations one by one (options, console, the first questions),
// then every 4th to the end of the run, shared out among four shards.
class OutOfMemorySweep : public ::testing::TestWithParam<int> {};

TEST_P(OutOfMemorySweep, EveryAllocationFailingEndsAsRuntimeError203) {
  const long total = Ref().allocations;
  std::vector<long> points;
  for (long n = 1; n <= total; n += n < 100 ? 1 : 4) points.push_back(n);
  for (std::size_t i = std::size_t(GetParam()); i < points.size(); i += 4) FailFrom(Ref().pristine, points[i]);
}

INSTANTIATE_TEST_SUITE_P(All, OutOfMemorySweep, ::testing::Range(0, 4));

// The last allocations of a run that ends with runtime error 5: some fail
// while that error's report is being made, and the run still ends as 203.
TEST(OutOfMemory, FailingInsideTheReportOfAnotherRuntimeError) {
  const Reference& ref = Ref();
  ASSERT_GT(ref.brokenAllocations, 40);
  const std::string other = "\nRuntime error 5 at open wendmoor\\data\\UTILS.DIR: Is a directory\n";
  int insideTheReport = 0;
  for (long n = ref.brokenAllocations - 40; n <= ref.brokenAllocations; ++n) {
    std::string out = FailFrom(ref.broken, n);
    if (out.find(other) != std::string::npos) {
      ++insideTheReport;
      EXPECT_LT(out.find(other), out.find(kLine)) << out;
    }
  }
  EXPECT_GT(insideTheReport, 0) << "no allocation failed after the report's line";
}

}  // namespace
