// The program built to fail an allocation (tests/support/failing_new) run
// with four workers: allocations then fail on the workers, on the ordered
// opener, in a chunk read ahead, in a block written by a helper, in a range
// of a big listing or of the users. Which allocation is the Nth differs from
// run to run there, so what is checked is what every such run must end
// with, wherever it struck: runtime error 203 and its one line, last; the
// screen before it as a one-worker run shows it; no temporary file; the
// sources untouched; each target either as it was, converted whole, or the
// failing unit's, part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/big_area.h"
#include "support/binary.h"
#include "support/fixture.h"
#include "support/tree.h"

namespace {

using wmtest::Bytes;
using wmtest::ProcessResult;
using wmtest::Snapshot;

const std::string kKeys = "Ycorvanta\nwendmoor\nY";
const std::string kLine = "Runtime error 203 at alloc: out of memory\n";
const std::string kLog = "corvanta/WM2CV.LOG";

// Allocations failing from the Nth on, or the Nth alone.
enum class Failing { kFromOn, kOnce };

ProcessResult RunFailing(const std::string& cwd, int jobs, const std::vector<std::string>& env) {
  std::vector<std::string> argv = {"env"};
  argv.insert(argv.end(), env.begin(), env.end());
  for (const char* a : {WM2CV_FAILING_ALLOC_BINARY, "--jobs"}) argv.push_back(a);
  argv.push_back(std::to_string(jobs));
  return wmtest::RunProcess(argv, cwd, kKeys);
}

// The count line the test build adds to the standard error, taken out;
// returns the count (-1 without one).
long TakeCount(std::string& err) {
  const std::size_t at = err.rfind("allocations: ");
  if (at == std::string::npos) return -1;
  const long count = std::stol(err.substr(at + 13));
  err.erase(at, err.find('\n', at) + 1 - at);
  return count;
}

// Every run's directory has a name of the same length, which the screen
// shows in the summary's directories.
std::string WorkName(long n) {
  char name[16];
  std::snprintf(name, sizeof name, "run-%07ld", n);
  return name;
}

// A screen with what differs from run to run taken out: the run's
// directory, the time it took, and the running counts, drawn as often as
// the clock calls for them (an area's count goes when its row is done).
std::string Anonymous(std::string out, const std::string& work) {
  for (std::size_t p = out.find(work); p != std::string::npos; p = out.find(work, p)) out.replace(p, work.size(), "<work>");
  static const std::regex taken(R"(Time taken: [0-9.]+ s)");
  static const std::regex areaCount(R"( ?\[\d+\] of \[\d+\] msgs)");
  static const std::regex count(R"(\[\d+\] of \[\d+\])");
  out = std::regex_replace(out, taken, "Time taken: <seconds>");
  out = std::regex_replace(out, areaCount, "");
  return std::regex_replace(out, count, "<count>");
}

// The unit a target belongs to: a message area's .HDR and .DAT are one,
// the users' files one, every other file its own.
std::string UnitOf(const std::string& path) {
  if (path.rfind("corvanta/msgs/", 0) == 0) return path.substr(0, path.rfind('.'));
  if (path.rfind("corvanta/data/USERS.", 0) == 0) return "the users";
  return path;
}

// The last rows of a screen, enough to tell where it ended.
std::string Tail(const std::string& out) {
  std::size_t at = out.size();
  for (int rows = 0; rows < 8 && at > 0; ++rows) at = out.rfind('\n', at - 1) == std::string::npos ? 0 : out.rfind('\n', at - 1);
  return "..." + out.substr(at);
}

std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    rows.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  while (!rows.empty() && rows.back().find_first_not_of(' ') == std::string::npos) rows.pop_back();
  return rows;
}

std::string Trimmed(std::string row, const std::string& tail = "") {
  if (!tail.empty() && row.size() >= tail.size() && row.compare(row.size() - tail.size(), tail.size(), tail) == 0)
    row.resize(row.size() - tail.size());
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The rows of a screen cut short are those of the whole one, but for the
// last, which was being drawn: that row and the whole one's, its "Done."
// aside (written over the row's end), begin alike.
bool SameRowsSoFar(const std::string& cut, const std::string& whole) {
  const std::vector<std::string> a = Rows(cut), b = Rows(whole);
  if (a.empty()) return true;
  if (a.size() > b.size()) return false;
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] != b[i]) return false;
  const std::string last = Trimmed(a.back()), full = Trimmed(b[a.size() - 1], "Done.");
  return last.rfind(full, 0) == 0 || full.rfind(last, 0) == 0;
}

// Whether the file `part` holds the first bytes of `whole`, not all of
// them (read from the files: a snapshot holds a large file as a digest).
bool StrictPrefix(const std::string& part, const std::string& whole) {
  const Bytes a = wmtest::ReadFile(part), b = wmtest::ReadFile(whole);
  return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A board, the tree a clean run at --jobs 1 leaves (kept in `cleanTree`)
// and its screen, and the allocations a clean run at --jobs 4 makes.
struct Board {
  wmtest::TempDir dir;
  std::string tree, cleanTree;
  Snapshot before, clean, inPlace;
  std::string screen;
  long allocations = 0;
};

void Measure(Board& b) {
  b.before = wmtest::TakeSnapshot(b.tree);
  b.cleanTree = b.dir / "clean";
  for (int jobs : {1, 4}) {
    const std::string work = jobs == 1 ? b.cleanTree : b.dir / WorkName(0);
    wmtest::CopyTree(b.tree, work);
    ProcessResult r = RunFailing(work, jobs, {"WM2CV_COUNT_ALLOC=1"});
    if (r.exitCode != 0) ADD_FAILURE() << "the clean run at --jobs " << jobs << " ended with " << r.exitCode << r.out;
    if (jobs == 1) {
      b.clean = wmtest::TakeSnapshot(work);
      b.clean.erase(kLog);
      b.screen = Anonymous(r.out, work);
      for (const auto& [path, bytes] : b.clean)
        if (path.rfind("wendmoor/", 0) == 0 && b.before.count(path) && b.before.at(path) != bytes) b.inPlace[path] = bytes;
    } else {
      b.allocations = TakeCount(r.err);
      wmtest::RemoveTree(work);
    }
  }
}

const Board& Sample() {
  static const std::unique_ptr<Board> b = [] {
    auto p = std::make_unique<Board>();
    p->tree = p->dir / "sample";
    wmtest::WriteSample(p->tree);
    Measure(*p);
    return p;
  }();
  return *b;
}

// The records of `records`, each `size` bytes, repeated in turn to `count`.
Bytes Repeated(const Bytes& records, std::size_t size, std::size_t count) {
  Bytes out;
  out.reserve(size * count);
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), records.begin() + std::ptrdiff_t(i % (records.size() / size) * size),
               records.begin() + std::ptrdiff_t((i % (records.size() / size) + 1) * size));
  return out;
}

// The sample with the parts large enough to be shared among workers: an
// area whose .BRD holds over 8 MiB (read ahead in chunks, its blocks written
// by helpers), a file listing of 33 000 entries (converted in ranges) and
// 700 users (ranges of records).
const Board& Big() {
  static const std::unique_ptr<Board> b = [] {
    auto p = std::make_unique<Board>();
    p->tree = p->dir / "big";
    wmtest::WriteSample(p->tree);
    wmtest::MakeBigArea(p->tree, "GENERAL", 140);
    // The area's targets made by the run, not the links to /dev/null.
    for (const char* ext : {".HDR", ".DAT"}) std::remove((p->tree + "/corvanta/msgs/GENERAL" + ext).c_str());
    const std::string listing = p->tree + "/wendmoor/data/PROGRAM.DIR";
    wmtest::WriteFile(listing, Repeated(wmtest::ReadFile(listing), 146, 33000));
    const std::string users = p->tree + "/wendmoor/data/USER.LST";
    wmtest::WriteFile(users, Repeated(wmtest::ReadFile(users), 2089, 700));
    Measure(*p);
    return p;
  }();
  return *b;
}

// The complaints about the run that failed from (or at) allocation `nth`.
std::string Complaints(const Board& b, long nth, Failing failing, int jobs) {
  std::vector<std::string> env = {"WM2CV_COUNT_ALLOC=1", "WM2CV_FAIL_ALLOC=" + std::to_string(nth)};
  if (failing == Failing::kOnce) env.push_back("WM2CV_FAIL_ALLOC_ONCE=1");
  const std::string work = b.dir / WorkName(nth);
  wmtest::CopyTree(b.tree, work);
  ProcessResult r = RunFailing(work, jobs, env);
  Snapshot now = wmtest::TakeSnapshot(work);
  now.erase(kLog);
  std::string out = Anonymous(r.out, work);
  TakeCount(r.err);

  std::string c;
  auto say = [&c](const std::string& what) { c += what + "\n"; };
  // Targets: as they were, converted whole, or part way for one unit.
  std::set<std::string> partWay;
  for (const auto& [path, bytes] : now) {
    if (path.rfind("corvanta/", 0) != 0) continue;
    auto was = b.before.find(path);
    auto whole = b.clean.find(path);
    if (was != b.before.end() && was->second == bytes) continue;
    if (whole != b.clean.end() && whole->second == bytes) continue;
    if (whole != b.clean.end() && StrictPrefix(work + "/" + path, b.cleanTree + "/" + path)) partWay.insert(UnitOf(path));
    else say(path + " is neither as it was, nor converted, nor part way (" + std::to_string(bytes.size()) + " bytes)");
  }
  wmtest::RemoveTree(work);
  if (r.hung) say("hung");
  if (r.signal) say("ended by signal " + std::to_string(r.signal));
  if (r.err.find("terminate") != std::string::npos) say("terminated: " + r.err);
  for (const auto& [path, bytes] : now)
    if (path.find(".wm2cv-") != std::string::npos) say("temporary file left: " + path);
  const std::string sources = wmtest::SourceChanges(b.before, now, "wendmoor/", b.inPlace, true);
  if (!sources.empty()) say("sources changed: " + sources);
  // One allocation failing alone may be one the program does without (a
  // line of the log before its path is known, a worker not started): then
  // the run is the clean one.
  if (r.exitCode == 0) {
    if (out != b.screen) say("ended with 0 and another screen:\n" + Tail(out));
    if (now != b.clean) say("ended with 0 and other files");
    return c;
  }
  if (r.exitCode != 203) say("exit code " + std::to_string(r.exitCode));
  if (wmtest::CountOf(out, kLine) != 1 || out.size() < kLine.size() ||
      out.compare(out.size() - kLine.size(), kLine.size(), kLine) != 0)
    say("the line is not once and last on the screen:\n" + Tail(out));
  if (wmtest::CountOf(r.err, kLine) != 1 || r.err.size() < kLine.size() ||
      r.err.compare(r.err.size() - kLine.size(), kLine.size(), kLine) != 0)
    say("the line is not once and last on the standard error:\n" + r.err);
  // The screen before the line: what a one-worker run shows up to there.
  const std::string shown = out.substr(0, out.size() >= kLine.size() ? out.size() - kLine.size() : 0);
  if (!SameRowsSoFar(shown, b.screen)) say("the screen is not a one-worker run's:\n" + Tail(shown));
  for (const auto& [path, bytes] : b.before)
    if (path.rfind("corvanta/", 0) == 0 && !now.count(path)) say(path + " is gone");
  if (partWay.size() > 1) {
    std::string units;
    for (const std::string& u : partWay) units += " " + u;
    say("more than one unit left part way:" + units);
  }
  return c;
}

struct Shard {
  Failing failing;
  bool big;
  int index;
  int count;
};

void PrintTo(const Shard& s, std::ostream* os) {
  *os << (s.big ? "big board, " : "sample, ") << (s.failing == Failing::kOnce ? "once, " : "from on, ") << "shard "
      << s.index << " of " << s.count;
}

class OutOfMemorySweepAtFourWorkers : public ::testing::TestWithParam<Shard> {};

// The sample: every 4th allocation (of as many as a clean run makes and a
// tenth more: the count varies a little with the workers), the two ways of
// failing taking every other of the four; the big board: 60 of them,
// spread evenly over its run. Which allocation a number strikes varies from
// run to run with four workers, so the sweep reaches others every time.
// Under the sanitizers every run is slow: WM2CV_FAULT_SWEEP_STRIDE=k makes
// the steps k times longer.
TEST_P(OutOfMemorySweepAtFourWorkers, EveryAllocationFailingEndsAsRuntimeError203) {
  const Shard s = GetParam();
  const Board& b = s.big ? Big() : Sample();
  ASSERT_GT(b.allocations, 1000);
  long stride = 1;
  if (const char* e = std::getenv("WM2CV_FAULT_SWEEP_STRIDE")) stride = std::max(1, std::atoi(e));
  const long last = b.allocations + b.allocations / 10;
  const long step = (s.big ? last / 60 : 4) * stride;
  const long first = 1 + (s.failing == Failing::kOnce ? step / 2 : 0);
  int runs = 0;
  for (long n = first + step * s.index; n <= last; n += step * s.count) {
    const std::string c = Complaints(b, n, s.failing, 4);
    ++runs;
    if (!c.empty()) {
      ADD_FAILURE() << "allocation " << n << (s.failing == Failing::kOnce ? " failing alone:\n" : " on failing:\n") << c;
      break;  // the first failing run says enough
    }
  }
  RecordProperty("runs", runs);
}

std::vector<Shard> Shards() {
  std::vector<Shard> v;
  for (Failing f : {Failing::kFromOn, Failing::kOnce}) {
    for (int i = 0; i < 6; ++i) v.push_back({f, false, i, 6});
    for (int i = 0; i < 3; ++i) v.push_back({f, true, i, 3});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, OutOfMemorySweepAtFourWorkers, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           const Shard& s = info.param;
                           return std::string(s.big ? "Big" : "Sample") +
                                  (s.failing == Failing::kOnce ? "Once_" : "FromOn_") + std::to_string(s.index);
                         });

}  // namespace
