// The complete sample conversion with one file operation made to fail, for
// every operation of the run in turn and for each kind of fault: a failed
// open, a short read, a full disk. Every run must end the way the program
// defines for the operation that failed, and leave the installer's
// CORVANTA.DAT or the converted one, no temporary file, and the source
// installation as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/tree.h"
#include "platform/files/durable.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wm::fs::FaultKind;
using wmtest::Bytes;
using wmtest::RunResult;
using wmtest::Snapshot;

const char* KindName(FaultKind k) {
  switch (k) {
    case FaultKind::FailOpen: return "FailedOpen";
    case FaultKind::ShortRead: return "ShortRead";
    case FaultKind::DiskFull: return "DiskFull";
  }
  return "?";
}

// A clean conversion of the sample, made once per process.
struct Reference {
  wmtest::TempDir dir;
  std::string pristine;  // the sample as written
  Snapshot before;       // its files
  Snapshot after;        // the files after a clean conversion
  std::string transcript;
  std::uint64_t operations = 0;
};

const std::string kKeys = wmtest::AnswerAll(true);
// The log is written outside the file layer that the faults strike, with the
// time of day in it: the sweep compares trees without it.
// One worker: every file operation is counted on the thread that arms the fault.
const std::vector<std::string> kArgs = {"--no-log", "--jobs", "1"};

Reference& Ref() {
  // Held by a static owner, so that its trees go at the process's exit
  // whatever the tests' outcome.
  static const std::unique_ptr<Reference> ref = [] {
    auto r = std::make_unique<Reference>();
    // The sync at the end stays one operation, failed like any other; only
    // its system call is left out: each of the sweep's runs would otherwise
    // write the whole file system out, whoever else dirtied it.
    wm::fs::SetSyncCall([](int) { return 0; });
    r->pristine = r->dir / "pristine";
    wmtest::WriteSample(r->pristine);
    r->before = wmtest::TakeSnapshot(r->pristine);
    std::string work = r->dir / "clean";
    wmtest::CopyTree(r->pristine, work);
    wm::fs::ResetOperationCount();
    RunResult run = wmtest::RunProgram(kKeys, work, kArgs);
    r->operations = wm::fs::OperationCount();
    r->after = wmtest::TakeSnapshot(work);
    r->transcript = run.transcript;
    if (run.exitCode != 0) ADD_FAILURE() << "clean conversion failed:\n" << run.transcript;
    return r;
  }();
  return *ref;
}

// The screen's text with rows that the text ran past joined up again.
std::string ScreenText(const RunResult& r) {
  std::string text;
  std::size_t rowAt = 0;  // where the row above begins in `text`
  for (int row = 1; row <= 25; ++row) {
    // A row the text ran on to is joined to the row above whole, its
    // blanks kept, as the transcript has the line.
    if (row > 1 && r.screen.ContinuesAbove(row)) {
      text.pop_back();  // the line end put after the row above
      text.resize(rowAt + 80, ' ');
    }
    rowAt = text.size();
    text += r.Row(row);
    text += '\n';
  }
  return text;
}

// The runtime error number a fault of `kind` gives in operation `op`.
int ExpectedNumber(const std::string& op, FaultKind kind) {
  if (op == "read") return 100;
  // The sync at the end fails as a write that did not reach the disk.
  if (op == "write" || op == "close" || op == "size" || op == "sync") return 101;
  if (op == "seek") return 5;
  if (op == "open" || op == "create") return kind == FaultKind::DiskFull ? 101 : 5;
  return -1;
}

const char* const kOrderlyStops[] = {
    "No more input: conversion stopped.", "Error accessing ", "MBASES.DAT NOT found. Please fix.",
    "Error finding MODEM.DAT"};

const std::string kConfigDone = "Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...Done.";
const std::string kClosing = "it up!";

// A run that ends normally despite its fault took it in a probed open: the
// file counts as missing, and what it would have given is passed over (with
// its notice where the program gives one). So a target either equals the
// clean conversion's or is missing or empty, and a different screen is a
// skip notice's; the users without their macros are the one converted file
// that differs (the empty target MACRO.LST stands in for the source).
void ExpectOnlySkippedTargets(const RunResult& r, const Snapshot& now) {
  Reference& ref = Ref();
  const bool noMacros = now.count("corvanta/data/MACRO.LST") > 0;
  for (const auto& [path, bytes] : ref.after) {
    if (path.compare(0, 9, "corvanta/") != 0) continue;
    auto it = now.find(path);
    if (it == now.end() || it->second == bytes || it->second.empty()) continue;
    if (noMacros && path == "corvanta/data/USERS.DAT") continue;
    ADD_FAILURE() << path << " differs from the clean conversion after a normal end";
  }
  if (r.transcript != ref.transcript) {
    bool notice = false;
    for (const char* n : {" File NOT Found. Skipping.", "NETWORK.DAT file NOT found, skipping",
                          "ZLOG.DAT file NOT found."})
      notice |= r.transcript.find(n) != std::string::npos;
    EXPECT_TRUE(notice) << "a normal end with another screen but no notice:\n" << r.transcript;
  }
}

struct Outcome {
  bool reached = false;
  int exitCode = -1;
};

// One run with the nth operation failing; every check of the run.
Outcome RunOne(FaultKind kind, std::uint64_t n, const std::string& work) {
  Reference& ref = Ref();
  wmtest::RemoveTree(work);
  wmtest::CopyTree(ref.pristine, work);
  wm::fs::ResetOperationCount();
  wm::fs::InjectFault(n, kind);
  RunResult r = wmtest::RunProgram(kKeys, work, kArgs);
  Outcome out{wm::fs::OperationCount() >= n, r.exitCode};
  const Snapshot now = wmtest::TakeSnapshot(work);
  const std::string where = std::string(KindName(kind)) + " at operation " + std::to_string(n);
  SCOPED_TRACE(where);

  if (!out.reached) {
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    EXPECT_TRUE(now == ref.after) << "a run without its fault differs from the clean one";
    return out;
  }

  // How the run ended.
  static const std::regex report(R"(Runtime error (\d+) at (\w+) (.*): (.+))");
  std::smatch m;
  std::string firstReport;
  int reportCount = 0;
  for (auto it = std::sregex_iterator(r.transcript.begin(), r.transcript.end(), report);
       it != std::sregex_iterator(); ++it) {
    if (++reportCount == 1) {
      firstReport = (*it)[0];
      m = *it;
    }
  }
  if (r.exitCode == 0) {
    EXPECT_EQ(reportCount, 0) << r.transcript;
    EXPECT_NE(r.transcript.find(kClosing), std::string::npos) << r.transcript;
  } else if (r.exitCode == 1) {
    EXPECT_EQ(reportCount, 0) << r.transcript;
    bool known = false;
    for (const char* stop : kOrderlyStops) known |= r.transcript.find(stop) != std::string::npos;
    EXPECT_TRUE(known) << "exit 1 without an orderly stop's message:\n" << r.transcript;
  } else {
    EXPECT_EQ(reportCount, 1) << r.transcript;
    if (reportCount == 1) {
      EXPECT_EQ(std::stoi(m[1]), r.exitCode) << firstReport;
      EXPECT_EQ(ExpectedNumber(m[2], kind), r.exitCode) << firstReport;
      EXPECT_NE(ScreenText(r).find(firstReport), std::string::npos)
          << "the report is not on the screen:\n" << ScreenText(r);
    }
  }

  // CORVANTA.DAT: the installer's or the converted one, by whether the step
  // finished.
  const std::string config = "corvanta/CORVANTA.DAT";
  const bool configDone = r.transcript.find(kConfigDone) != std::string::npos;
  EXPECT_EQ(now.at(config), configDone ? ref.after.at(config) : ref.before.at(config))
      << (configDone ? "converted step, old file" : "unfinished step, changed file");
  if (r.exitCode == 0) {
    EXPECT_TRUE(configDone);
    ExpectOnlySkippedTargets(r, now);
  }

  // No temporary or stray file anywhere.
  // A missing source MACRO.LST is stood in for by an empty target one.
  for (const std::string& stray : wmtest::StrayFiles(now, ref.before, ref.after)) {
    if (stray == "corvanta/data/MACRO.LST" && now.at(stray).empty()) continue;
    ADD_FAILURE() << "stray file " << stray;
  }
  // Sources as they were; the listings that are their own targets either
  // still the source or completely converted.
  const Snapshot ownTargets = wmtest::Select(ref.after, "wendmoor/", ".DIR");
  EXPECT_EQ(wmtest::SourceChanges(ref.before, now, "wendmoor/", ownTargets, true), "");
  return out;
}

struct Shard {
  FaultKind kind;
  int index;
  int count;
};

void PrintTo(const Shard& s, std::ostream* os) {
  *os << KindName(s.kind) << " shard " << s.index << " of " << s.count;
}

class FaultSweep : public ::testing::TestWithParam<Shard> {};

TEST_P(FaultSweep, EveryOperationFailingEndsAsDefined) {
  const Shard s = GetParam();
  Reference& ref = Ref();
  ASSERT_GT(ref.operations, 100u);
  wmtest::TempDir scratch;
  const std::string work = scratch / "run";
  // Under the sanitizers every run is slow: WM2CV_FAULT_SWEEP_STRIDE=k tries
  // every k-th operation only (the shards still start at 1, 2, 3, ...), and
  // always the first past the end.
  std::uint64_t stride = 1;
  if (const char* e = std::getenv("WM2CV_FAULT_SWEEP_STRIDE")) stride = std::max(1, std::atoi(e));
  const std::uint64_t step = stride * std::uint64_t(s.count);
  int runs = 0;
  for (std::uint64_t n = 1 + std::uint64_t(s.index);;) {
    ASSERT_LT(n, 4 * ref.operations + 100) << "the sweep does not end";
    Outcome o = RunOne(s.kind, n, work);
    ++runs;
    if (::testing::Test::HasFailure()) break;  // the first failing run says enough
    if (!o.reached) break;
    const std::uint64_t next = n + step;
    n = n <= ref.operations && next > ref.operations + 1 ? ref.operations + 1 : next;
  }
  RecordProperty("runs", runs);
}

std::vector<Shard> Shards() {
  std::vector<Shard> v;
  const int count = 4;
  for (FaultKind k : {FaultKind::FailOpen, FaultKind::ShortRead, FaultKind::DiskFull})
    for (int i = 0; i < count; ++i) v.push_back({k, i, count});
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, FaultSweep, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           return std::string(KindName(info.param.kind)) + "_" +
                                  std::to_string(info.param.index);
                         });

}  // namespace
